// Every command id of the game protocol, both directions. Requests (client to
// server) and replies (server to client) are separate number spaces: 201 is
// the end of a feature as a request and the coin balance as a reply. Where a
// number means the same exchange both ways (12: spin, then its result) it has
// one name. What the server does with each request is in server/features/.
// Constants only: safe from any thread.
#pragma once

#include <cstdint>

namespace gameserver {
namespace cmd {

// ---- requests ---------------------------------------------------------------

// Session, login, housekeeping
constexpr int16_t Heartbeat = 100;
constexpr int16_t Login = 101;
constexpr int16_t Foreground = 309;
constexpr int16_t SignUp = 606;         // also its reply
constexpr int16_t AccountLogin = 607;   // also its reply
constexpr int16_t SocialConnected = 609;

// Machines, spins, jackpots
constexpr int16_t OpenVideo = 11;        // also the reply: the machine opens
constexpr int16_t VideoSpin = 12;        // also the reply: the spin result
constexpr int16_t UnlockMachine = 104;   // also the reply: the machine is unlocked
constexpr int16_t FeatureBalance = 201;  // a feature ended; answered with Coins
constexpr int16_t TakeWin = 302;
constexpr int16_t OpenClassic = 1001;    // also the reply
constexpr int16_t ClassicSpin = 1002;    // also the reply
constexpr int16_t LobbyJackpots = 1003;  // also the reply
constexpr int16_t ClassicJackpots = 1004;  // also the reply

// Bonus selectors of the video machines; each reply has the same id
constexpr int16_t FireBoxPick = 13;         // machine 0
constexpr int16_t MermaidBoxPick = 20;      // machine 1
constexpr int16_t PoseidonSelectPick = 32;  // machine 2
constexpr int16_t OdysseusBoxPick = 40;     // machine 3

// Bonus games; each reply has the same id
constexpr int16_t CaptainDrink = 14;
constexpr int16_t RotateBottle = 15;
constexpr int16_t OctopusAttack = 17;
constexpr int16_t NavyAttack = 18;
constexpr int16_t Banshee = 19;
constexpr int16_t SeaWitchRoom = 21;
constexpr int16_t MermaidTreasure = 22;
constexpr int16_t WitchMagic = 23;
constexpr int16_t MermaidGift = 24;
constexpr int16_t PrinceWife = 25;
constexpr int16_t PoseidonArtifact = 30;
constexpr int16_t GoldChariot = 31;
constexpr int16_t GoddessOlive = 33;
constexpr int16_t GiantCrown = 34;
constexpr int16_t GoddessOrdeal = 35;
constexpr int16_t GoddessOrdealBet = 36;
constexpr int16_t SweetWine = 41;
constexpr int16_t GiantSheep = 42;
constexpr int16_t ScoullarBattle = 43;

// Gamble (double-up)
constexpr int16_t OpenGamble = 300;
constexpr int16_t GambleGuess = 301;  // also the reply: the result
constexpr int16_t GambleRetry = 303;  // also the reply

// Bonuses
constexpr int16_t CollectChest = 304;     // also the reply: timed-bonus state
constexpr int16_t GemWheel = 305;         // also the reply
constexpr int16_t DailyBonus = 306;       // also the reply
constexpr int16_t BoostChoice = 310;
constexpr int16_t LevelUpClosed = 311;
constexpr int16_t FreeWheel = 313;        // also the reply
constexpr int16_t LuckyChestOpen = 314;   // also the reply
constexpr int16_t LuckyChestRank = 315;   // also the reply
constexpr int16_t TreasureLibrary = 317;  // also the reply: treasure update

// Activities, panels
constexpr int16_t EmailSignUp = 106;      // also the reply
constexpr int16_t ActivityList = 113;     // also the reply
constexpr int16_t ActivityDetail = 115;   // also the reply
constexpr int16_t SeasonalExchange = 117; // the reply is SeasonalCount
constexpr int16_t TestPanel = 200;        // also the reply

// Live tournament; each reply has the same id
constexpr int16_t LiveList = 402;
constexpr int16_t LiveListRefresh = 403;
constexpr int16_t LiveHistory = 405;
constexpr int16_t LiveEnter = 406;
constexpr int16_t LiveRankRefresh = 407;
constexpr int16_t LiveBonusInfo = 408;
constexpr int16_t LiveTopThree = 409;
constexpr int16_t LivePlayerInfo = 410;
constexpr int16_t LiveLeave = 411;

// VIP; each reply has the same id
constexpr int16_t VipList = 503;
constexpr int16_t VipDailyReward = 504;
constexpr int16_t VipLevelUpReward = 505;

// Friends, invitations, mail
constexpr int16_t Friends = 601;       // also the reply: the game friends
constexpr int16_t InvitePanel = 602;   // also the reply
constexpr int16_t InviteClaim = 603;   // answered with InviteAward
constexpr int16_t InviteSend = 604;    // also the reply
constexpr int16_t MailCollect = 621;   // request and confirmation: int mail id
constexpr int16_t MailRead = 622;      // request and confirmation: int mail id

// Tutorials
constexpr int16_t TutorialDone = 631;
constexpr int16_t FirstJoinReward = 632;

// Test-only, answered only when the server runs with --dev
constexpr int16_t DevGrant = 9001;  // coins, gems, experience for the caller
constexpr int16_t DevHold = 9002;   // keeps the request in flight for a while
constexpr int16_t DevMail = 9003;   // puts a mail into the caller's own box
constexpr int16_t DevGambleCards = 9004;  // the cards the caller's next gamble guesses draw
constexpr int16_t DevBonusClock = 9011;   // moves the caller's bonus clock forward

// ---- replies that answer no request of the same id -----------------------------

constexpr int16_t PlayerRecord = 101;
constexpr int16_t MachineList = 102;
constexpr int16_t UnlockOffer = 103;
constexpr int16_t ForceRelogin = 105;
constexpr int16_t RewardScreenshot = 109;
constexpr int16_t ActivityData = 110;
constexpr int16_t ActivityEnded = 111;
constexpr int16_t ActivityOver = 114;
constexpr int16_t SeasonalCount = 117;
constexpr int16_t ActivityAdded = 118;
constexpr int16_t Coins = 201;
constexpr int16_t Gems = 202;
constexpr int16_t LevelExp = 203;
constexpr int16_t BetLadder = 204;
constexpr int16_t MachineState = 205;
constexpr int16_t Tip = 307;      // alert with a fixed text
constexpr int16_t Refusal = 308;  // alert with the server's text
constexpr int16_t TreasureInit = 316;
constexpr int16_t LiveBase = 401;
constexpr int16_t LiveRankState = 404;
constexpr int16_t LiveResult = 412;
constexpr int16_t VipBase = 501;
constexpr int16_t VipLevelUp = 502;
constexpr int16_t VipDotChange = 506;
constexpr int16_t InviteAward = 605;
constexpr int16_t BigWinShare = 608;
constexpr int16_t MailList = 620;  // replaces the client's mailbox
constexpr int16_t NewMail = 623;   // appended to the mailbox
constexpr int16_t Tutorial = 630;
constexpr int16_t FirstJoinTutorial = 633;
constexpr int16_t JackpotWinner = 1006;

}  // namespace cmd
}  // namespace gameserver
