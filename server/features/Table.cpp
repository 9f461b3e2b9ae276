// The command table: every request id the client sends, grouped by feature,
// and the handler that answers it. An id missing here is refused as unknown.
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "server/features/Features.h"

namespace gameserver {

namespace {

// `deferred`, when given, answers the HTTP route without holding its worker.
constexpr CommandRow open(int16_t command, const char* feature, OpenHandler h, AsyncOpenHandler deferred = nullptr) {
  return {command, feature, Gate::Open, nullptr, h, nullptr, deferred, nullptr, false};
}
constexpr CommandRow inSession(int16_t command, const char* feature, SessionHandler h, FailureHandler failed = nullptr) {
  return {command, feature, Gate::Session, h, nullptr, failed, nullptr, nullptr, false};
}
// Requests that touch only the player's own rows: grouped on PostgreSQL,
// with their first read (if any) sent with the session check.
constexpr CommandRow ownRows(int16_t command, const char* feature, SessionHandler h, FailureHandler failed = nullptr,
                             StartRead startRead = nullptr) {
  return {command, feature, Gate::Session, h, nullptr, failed, nullptr, startRead, true};
}
constexpr CommandRow devOnly(int16_t command, SessionHandler h) {
  return {command, "dev", Gate::Dev, h, nullptr, nullptr, nullptr, nullptr, false};
}
// A feature that is not built yet answers the tip and changes nothing.
constexpr CommandRow notYet(int16_t command, const char* feature) {
  return inSession(command, feature, later::notAvailable);
}

constexpr CommandRow kRows[] = {
    // login and accounts
    open(cmd::Login, "accounts", accounts::login),
    open(cmd::SignUp, "accounts", accounts::signUp, accounts::answerLater),
    open(cmd::AccountLogin, "accounts", accounts::accountLogin, accounts::answerLater),
    inSession(cmd::SocialConnected, "accounts", session::nothingOwed),

    // session housekeeping
    ownRows(cmd::Heartbeat, "session", session::nothingOwed),
    ownRows(cmd::Foreground, "session", session::nothingOwed),
    inSession(cmd::ActivityList, "activities", activities::list),

    // machines, spins, jackpots
    inSession(cmd::OpenVideo, "spins", spins::openMachine),
    inSession(cmd::OpenClassic, "spins", spins::openMachine),
    ownRows(cmd::VideoSpin, "spins", spins::spin, spins::afterFailure, spins::startRead),
    ownRows(cmd::ClassicSpin, "spins", spins::spin, spins::afterFailure, spins::startRead),
    inSession(cmd::TakeWin, "gamble", gamble::take),
    inSession(cmd::FeatureBalance, "spins", spins::featureBalance),
    inSession(cmd::BoostChoice, "boost", boost::data),
    inSession(cmd::LobbyJackpots, "jackpots", jackpot::lobby),
    inSession(cmd::ClassicJackpots, "jackpots", jackpot::classic),

    // mail
    inSession(cmd::MailRead, "mail", mailbox::read),
    inSession(cmd::MailCollect, "mail", mailbox::collect),

    // friends
    inSession(cmd::Friends, "friends", friends::list),

    // the double-up gamble on the last paid spin's win (302 above takes it)
    inSession(cmd::OpenGamble, "gamble", gamble::open),
    inSession(cmd::GambleGuess, "gamble", gamble::guess),
    inSession(cmd::GambleRetry, "gamble", gamble::retry),

    // test-only (--dev)
    devOnly(cmd::DevGrant, dev::grant),
    devOnly(cmd::DevHold, dev::hold),
    devOnly(cmd::DevMail, dev::mail),
    devOnly(cmd::DevGambleCards, gamble::forceCards),
    devOnly(cmd::DevBonusClock, bonus::devClock),

    // the video machines' free game: box selectors, forced outcomes (the
    // test panel, honoured with --dev only)
    inSession(cmd::FireBoxPick, "free games", freegame::pick),
    inSession(cmd::MermaidBoxPick, "free games", freegame::pick),
    inSession(cmd::PoseidonSelectPick, "free games", freegame::pick),
    inSession(cmd::OdysseusBoxPick, "free games", freegame::pick),
    inSession(cmd::TestPanel, "free games", freegame::testPanel),

    // the bonus mini-games behind the selector boxes (features/MiniGames.cpp)
    inSession(cmd::CaptainDrink, "bonus games", minigames::pick),
    inSession(cmd::RotateBottle, "bonus games", minigames::pick),
    inSession(cmd::OctopusAttack, "bonus games", minigames::pick),
    inSession(cmd::NavyAttack, "bonus games", minigames::pick),
    inSession(cmd::Banshee, "bonus games", minigames::pick),
    inSession(cmd::SeaWitchRoom, "bonus games", minigames::pick),
    inSession(cmd::MermaidTreasure, "bonus games", minigames::pick),
    inSession(cmd::WitchMagic, "bonus games", minigames::pick),
    inSession(cmd::MermaidGift, "bonus games", minigames::pick),
    inSession(cmd::PrinceWife, "bonus games", minigames::pick),
    inSession(cmd::PoseidonArtifact, "bonus games", minigames::pick),
    inSession(cmd::GoldChariot, "bonus games", minigames::pick),
    inSession(cmd::GoddessOlive, "bonus games", minigames::pick),
    inSession(cmd::GiantCrown, "bonus games", minigames::pick),
    inSession(cmd::GoddessOrdeal, "bonus games", minigames::pick),
    inSession(cmd::GoddessOrdealBet, "bonus games", minigames::pick),
    inSession(cmd::SweetWine, "bonus games", minigames::pick),
    inSession(cmd::GiantSheep, "bonus games", minigames::pick),
    inSession(cmd::ScoullarBattle, "bonus games", minigames::pick),

    // ---- not built yet ----
    // bonuses; closing the level-up panel owes nothing
    inSession(cmd::CollectChest, "bonuses", bonus::chest),
    inSession(cmd::GemWheel, "bonuses", bonus::gemWheel),
    inSession(cmd::DailyBonus, "bonuses", bonus::daily),
    inSession(cmd::LevelUpClosed, "bonuses", session::nothingOwed),
    inSession(cmd::FreeWheel, "bonuses", bonus::freeWheel),
    inSession(cmd::LuckyChestOpen, "bonuses", bonus::luckyChest),
    inSession(cmd::LuckyChestRank, "bonuses", bonus::luckyRank),
    inSession(cmd::TreasureLibrary, "bonuses", bonus::treasure),

    // machine unlock for gems
    inSession(cmd::UnlockMachine, "unlocks", unlocks::unlock),

    // VIP
    inSession(cmd::VipList, "vip", vip::status),
    inSession(cmd::VipDailyReward, "vip", vip::dailyReward),
    inSession(cmd::VipLevelUpReward, "vip", vip::levelUpReward),

    // live tournament
    notYet(cmd::LiveList, "tournaments"),
    notYet(cmd::LiveListRefresh, "tournaments"),
    notYet(cmd::LiveHistory, "tournaments"),
    notYet(cmd::LiveEnter, "tournaments"),
    notYet(cmd::LiveRankRefresh, "tournaments"),
    notYet(cmd::LiveBonusInfo, "tournaments"),
    notYet(cmd::LiveTopThree, "tournaments"),
    notYet(cmd::LivePlayerInfo, "tournaments"),
    notYet(cmd::LiveLeave, "tournaments"),

    // friend invitations
    notYet(cmd::InvitePanel, "invitations"),
    notYet(cmd::InviteClaim, "invitations"),
    notYet(cmd::InviteSend, "invitations"),

    // tutorials; both only report, nothing is owed
    inSession(cmd::TutorialDone, "tutorials", session::nothingOwed),
    inSession(cmd::FirstJoinReward, "tutorials", session::nothingOwed),

    // activities and panels
    inSession(cmd::ActivityDetail, "activities", activities::detail),
    inSession(cmd::SeasonalExchange, "pumpkins", pumpkins::exchange),
    notYet(cmd::EmailSignUp, "panels"),
};

constexpr bool idsUnique() {
  constexpr size_t n = sizeof kRows / sizeof kRows[0];
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (kRows[i].command == kRows[j].command) return false;
  return true;
}
static_assert(idsUnique(), "a request id has two rows in the command table");

}  // namespace

const std::vector<CommandRow>& commandTable() {
  static const std::vector<CommandRow> rows(std::begin(kRows), std::end(kRows));
  return rows;
}

const CommandRow* findCommand(int16_t command) {
  static const std::unordered_map<int16_t, const CommandRow*> index = [] {
    std::unordered_map<int16_t, const CommandRow*> m;
    for (const CommandRow& row : kRows) m.emplace(row.command, &row);
    return m;
  }();
  auto it = index.find(command);
  return it == index.end() ? nullptr : it->second;
}

}  // namespace gameserver
