// tidemarrow-archive: moves old spin rounds out of the game database into an
// archive file, and finds a player's rounds there (and in the database) for
// a dispute.
#include <cstdio>
#include <ctime>
#include <iostream>
#include <limits>
#include <optional>
#include <string>

#include "cli/CommandLine.h"
#include "server/Db.h"
#include "server/Log.h"
#include "server/RoundArchive.h"
#include "server/Store.h"

using namespace gameserver;

namespace {

// Formats seconds since 1970 in UTC, which the closing Z states; 0 prints as 1970-01-01T00:00:00Z.
// gmtime_r fills the local tm instead of a shared one.
std::string when(int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// The casts match %lld on platforms where int64_t is long. The strings behind c_str() are
// temporaries that live until printf returns, so they can be passed directly.
void print(const char* where, const StoredRound& r) {
  std::printf("%s round %lld player %lld machine %d at %s bet %lld staked %lld boost %d gems %lld%s win %lld reply %s\n",
              where, static_cast<long long>(r.id), static_cast<long long>(r.playerId), r.machine,
              when(r.createdAt).c_str(), static_cast<long long>(r.bet), static_cast<long long>(r.staked), r.boost,
              static_cast<long long>(r.gemsSpent), r.freeSpin ? " free" : "", static_cast<long long>(r.win),
              toHex(r.reply).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // -1 stands for an option not given. It cannot be 0, since --move-older-than 0 is a valid
  // request.
  std::string dbUrl, archive;
  long long days = -1, player = -1, round = -1, batch = 1000, limit = 1000;
  tmcli::CommandLine cli("tidemarrow-archive",
                         "Moves spin rounds older than a number of days from the game database into an archive\n"
                         "file, or prints a player's rounds from the archive and the database.");
  CLI::App& app = cli.app();
  app.add_option("--db", dbUrl, "the game database: sqlite:PATH or postgresql://...")->type_name("URL");
  app.add_option("--archive", archive, "the archive file (SQLite; made by the first move)")->type_name("FILE");
  cli.number("--move-older-than", days, 0LL, 36500LL,
             "move the rounds older than N days (each player's latest round stays)");
  cli.number("--batch", batch, 1LL, 100000LL, "rounds per step of a move (default 1000)");
  cli.number("--player", player, 1LL, std::numeric_limits<int32_t>::max() * 1LL, "print this player's rounds");
  cli.number("--round", round, 1LL, std::numeric_limits<long long>::max(), "with --player: only this round");
  cli.number("--limit", limit, 1LL, 1000000LL, "with --player: at most N rounds from each place (default 1000)");
  app.footer(
      "Move:  tidemarrow-archive --db URL --archive FILE --move-older-than DAYS\n"
      "Find:  tidemarrow-archive --player ID [--round ID] [--archive FILE] [--db URL]\n"
      "A move may run beside a live server. Rows reach the archive, synced, before they leave the\n"
      "database; a move cut short is finished by the next. Each move is listed in the database's\n"
      "round_archive table.");
  // Any code but kGoOn ends the run here and becomes the exit status.
  if (int code = cli.parse(argc, argv, std::cout, std::cerr); code != tmcli::kGoOn) return code;
  const bool move = days >= 0, findMode = player > 0;
  // Equal flags mean that both modes were asked for or neither was, so one comparison refuses the
  // two cases.
  if (move == findMode) return tmcli::usageError(std::cerr, cli.program(), "give either --move-older-than or --player");
  if (move && (dbUrl.empty() || archive.empty()))
    return tmcli::usageError(std::cerr, cli.program(), "--move-older-than needs --db and --archive");
  // One place is enough for a search; with both given, both are searched.
  if (findMode && dbUrl.empty() && archive.empty())
    return tmcli::usageError(std::cerr, cli.program(), "--player needs --archive or --db");
  if (round > 0 && !findMode) return tmcli::usageError(std::cerr, cli.program(), "--round goes with --player");
  setLogLevel(LogLevel::Warn);
  try {
    if (move) {
      auto db = Database::open(dbUrl, 1);
      // The clock is read once, so the cutoff and the time passed to archiveRounds belong to the
      // same moment. 30 days puts the cutoff 2592000 seconds back; the largest value, 36500 days,
      // is 3153600000 seconds, which needs the 64-bit arithmetic that days brings.
      const int64_t now = nowSeconds();
      ArchiveMove m = archiveRounds(*db, archive, now - days * 86400, static_cast<int>(batch), now);
      // Having nothing to move is a normal outcome and also exits with 0.
      if (m.moved)
        std::printf("moved %lld rounds (%lld to %lld) older than %lld days to %s\n", static_cast<long long>(m.moved),
                    static_cast<long long>(m.firstRound), static_cast<long long>(m.lastRound), days, archive.c_str());
      else
        std::printf("no rounds older than %lld days to move\n", days);
      return 0;
    }
    // Left unset, the searches are not narrowed to one round.
    std::optional<int64_t> only;
    if (round > 0) only = round;
    size_t found = 0;
    if (!archive.empty()) {
      // The limit applies to each place separately, so --limit 1000 can print up to 2000 rounds.
      // The first word of a line tells which place it came from.
      for (const StoredRound& r : findArchivedRounds(archive, player, only, static_cast<int>(limit))) print("archive", r), ++found;
    }
    if (!dbUrl.empty()) {
      auto db = Database::open(dbUrl, 1);
      // Declared after db so that it is destroyed first: the connection goes back before the
      // Database closes.
      auto c = db->acquire();
      for (const StoredRound& r : findLiveRounds(*c, player, only, static_cast<int>(limit))) print("database", r), ++found;
    }
    // An empty search exits with 1, the same status as an error, but its message goes to standard
    // output.
    if (!found) {
      std::printf("no rounds of player %lld%s\n", player, only ? (" with id " + std::to_string(*only)).c_str() : "");
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    // Failures to open, move or search that throw end up here, with the message on standard error,
    // apart from the printed rounds.
    std::fprintf(stderr, "tidemarrow-archive: %s\n", e.what());
    return 1;
  }
}
