#pragma once
// Every command id of the game protocol. Requests (out: sent through
// CMessageSend) and replies (in: run by CMessageReceive) are separate number
// spaces: 201 ends a feature as a request and carries the coin balance as a
// reply. The rows that handle the replies are built in CMessageReceive.cpp
// (and by the windows that register their own with setHandler).

namespace cmd {

// ---- requests, client to server ---------------------------------------------
namespace out {
// session and login
constexpr short Heartbeat = 100;
constexpr short Login = 101;
constexpr short Foreground = 309;
constexpr short SignUp = 606;
constexpr short AccountLogin = 607;
constexpr short SocialConnected = 609;

// machines, spins, jackpots
constexpr short SelectVideo = 11;
constexpr short VideoSpin = 12;
constexpr short UnlockMachine = 104;
constexpr short FeatureOver = 201;  // a bonus game, free-spin run, wheel or jackpot panel ended
constexpr short TakeWin = 302;
constexpr short SelectClassic = 1001;
constexpr short ClassicSpin = 1002;
constexpr short LobbyJackpots = 1003;
constexpr short ClassicJackpots = 1004;

// bonus selectors of the video machines 0 to 3
constexpr short FireBoxPick = 13;
constexpr short MermaidBoxPick = 20;
constexpr short PoseidonSelectPick = 32;
constexpr short OdysseusBoxPick = 40;

// bonus games
constexpr short CaptainDrink = 14;
constexpr short RotateBottle = 15;
constexpr short OctopusAttack = 17;
constexpr short NavyAttack = 18;
constexpr short Banshee = 19;
constexpr short SeaWitchRoom = 21;
constexpr short MermaidTreasure = 22;
constexpr short WitchMagic = 23;
constexpr short MermaidGift = 24;
constexpr short PrinceWife = 25;
constexpr short PoseidonArtifact = 30;
constexpr short GoldChariot = 31;
constexpr short GoddessOlive = 33;
constexpr short GiantCrown = 34;
constexpr short GoddessOrdeal = 35;
constexpr short GoddessOrdealBet = 36;
constexpr short SweetWine = 41;
constexpr short GiantSheep = 42;
constexpr short ScoullarBattle = 43;

// gamble
constexpr short OpenGamble = 300;
constexpr short GambleGuess = 301;
constexpr short GambleRetry = 303;

// bonuses
constexpr short CollectChest = 304;
constexpr short GemWheel = 305;
constexpr short DailyBonus = 306;
constexpr short BoostChoice = 310;
constexpr short LevelUpClosed = 311;
constexpr short FreeWheel = 313;
constexpr short LuckyChestOpen = 314;
constexpr short LuckyChestRank = 315;
constexpr short TreasureLibrary = 317;

// activities and panels
constexpr short EmailSignUp = 106;
constexpr short ActivityList = 113;
constexpr short ActivityDetail = 115;
constexpr short SeasonalExchange = 117;
constexpr short TestPanel = 200;

// live tournament
constexpr short LiveList = 402;
constexpr short LiveListRefresh = 403;
constexpr short LiveHistory = 405;
constexpr short LiveEnter = 406;
constexpr short LiveRankRefresh = 407;
constexpr short LiveBonusInfo = 408;
constexpr short LiveTopThree = 409;
constexpr short LivePlayerInfo = 410;
constexpr short LiveLeave = 411;

// VIP
constexpr short VipList = 503;
constexpr short VipDailyReward = 504;
constexpr short VipLevelUpReward = 505;

// friends, invitations, mail
constexpr short Friends = 601;
constexpr short InvitePanel = 602;
constexpr short InviteClaim = 603;
constexpr short InviteSend = 604;
constexpr short MailCollect = 621;
constexpr short MailRead = 622;

// tutorials
constexpr short TutorialDone = 631;
constexpr short FirstJoinReward = 632;
}  // namespace out

// ---- replies, server to client ----------------------------------------------
namespace in {
// machines, spins, jackpots
constexpr short VideoSelected = 11;
constexpr short VideoSpin = 12;
constexpr short ClassicSelected = 1001;
constexpr short ClassicSpin = 1002;
constexpr short LobbyJackpots = 1003;
constexpr short ClassicJackpots = 1004;
constexpr short JackpotWinner = 1006;

// bonus selectors: the pick's kind and count
constexpr short FireBoxPick = 13;
constexpr short MermaidBoxPick = 20;
constexpr short PoseidonSelectPick = 32;
constexpr short OdysseusBoxPick = 40;

// bonus games
constexpr short CaptainDrink = 14;
constexpr short RotateBottle = 15;
constexpr short OctopusAttack = 17;
constexpr short NavyAttack = 18;
constexpr short Banshee = 19;
constexpr short SeaWitchRoom = 21;
constexpr short MermaidTreasure = 22;
constexpr short WitchMagic = 23;
constexpr short MermaidGift = 24;
constexpr short PrinceWife = 25;
constexpr short PoseidonArtifact = 30;
constexpr short GoldChariot = 31;
constexpr short GoddessOlive = 33;
constexpr short GiantCrown = 34;
constexpr short GoddessOrdeal = 35;
constexpr short GoddessOrdealBet = 36;
constexpr short SweetWine = 41;
constexpr short GiantSheep = 42;
constexpr short ScoullarBattle = 43;

// session, player record, balances
constexpr short PlayerRecord = 101;
constexpr short MachineList = 102;
constexpr short UnlockOffer = 103;
constexpr short MachineUnlocked = 104;
constexpr short ForceRelogin = 105;
constexpr short EmailSignUp = 106;
constexpr short Coins = 201;
constexpr short Gems = 202;
constexpr short LevelExp = 203;
constexpr short BetLadder = 204;
constexpr short MachineState = 205;
constexpr short SignUp = 606;
constexpr short AccountLogin = 607;

// alerts; TransportFailure is made by the HTTP channel itself, never sent
constexpr short Tip = 307;
constexpr short Refusal = 308;
constexpr short TransportFailure = 400;

// activities and panels
constexpr short RewardScreenshot = 109;
constexpr short ActivityData = 110;
constexpr short ActivityEnded = 111;
constexpr short ActivityList = 113;
constexpr short ActivityOver = 114;
constexpr short ActivityDetail = 115;
constexpr short SeasonalCount = 117;
constexpr short ActivityAdded = 118;
constexpr short TestPanel = 200;
constexpr short BigWinShare = 608;

// gamble
constexpr short GambleResult = 301;
constexpr short GambleRetry = 303;

// bonuses
constexpr short CollectChest = 304;
constexpr short GemWheel = 305;
constexpr short DailyBonus = 306;
constexpr short FreeWheel = 313;
constexpr short LuckyChestOpen = 314;
constexpr short LuckyChestRank = 315;
constexpr short TreasureInit = 316;
constexpr short TreasureUpdate = 317;
constexpr short BoostData = 310;  // the win boost's prices

// live tournament
constexpr short LiveBase = 401;
constexpr short LiveList = 402;
constexpr short LiveListRefresh = 403;
constexpr short LiveRankState = 404;
constexpr short LiveHistory = 405;
constexpr short LiveEnter = 406;
constexpr short LiveRankRefresh = 407;
constexpr short LiveBonusInfo = 408;
constexpr short LiveTopThree = 409;
constexpr short LivePlayerInfo = 410;
constexpr short LiveLeft = 411;
constexpr short LiveResult = 412;

// VIP
constexpr short VipBase = 501;
constexpr short VipLevelUp = 502;
constexpr short VipList = 503;
constexpr short VipDailyReward = 504;
constexpr short VipLevelUpReward = 505;
constexpr short VipDotChange = 506;

// friends, invitations, mail
constexpr short Friends = 601;
constexpr short InvitePanel = 602;
constexpr short InviteSend = 604;
constexpr short InviteAward = 605;
constexpr short MailList = 620;
constexpr short MailCollected = 621;
constexpr short MailRead = 622;
constexpr short NewMail = 623;

// tutorials
constexpr short Tutorial = 630;
constexpr short FirstJoinTutorial = 633;
}  // namespace in

}  // namespace cmd
