// What a command handler gets and gives back, and the command table that maps
// each request id to its handler. The handlers live in one file per feature
// (server/features/*.cpp) and are declared in Features.h; the table is in
// Table.cpp. GameService::handle decodes, checks the session and calls the row.
//
// Threads: handlers run on the HTTP worker threads, many at once, but never
// two for the same player (the service holds that player's lock around the
// whole request). A handler only touches what the Turn gives it, the
// GameService's thread-safe parts, and its own locals; it keeps no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "server/Commands.h"
#include "server/Game.h"
#include "server/Store.h"
#include "server/Wire.h"

namespace gameserver {

// Longest text fields accepted from login and social requests.
constexpr size_t kMaxAccount = 256;
constexpr size_t kMaxSocialField = 512;

// Thrown by a handler to refuse the request: the answer is this one reply
// (Refusal or Tip with the text, or ForceRelogin), and the transaction rolls back.
struct Refuse {
  int16_t command;
  std::string text;
};

struct CommandRow;

// One request inside a session. It runs in the request's transaction with
// the player's row locked; nothing is written if the handler throws.
struct Turn {
  GameService& game;
  Store& store;
  const Request& req;
  const CommandRow& row;
  Reader in;  // the payload, from its first byte
  int64_t playerId;
  int64_t now;  // seconds
  // Replies that must lead the answer, ahead of the handler's others (a spin result).
  std::vector<Bytes>& first;
  // The rows of the row's startRead, when it has one.
  const Rows* started = nullptr;
};

// A request inside a session: returns the replies it owes, which lead the
// answer after `first` and ahead of queued news (what does not fit waits as news).
using SessionHandler = std::vector<Bytes> (*)(Turn& turn);
// A request outside any session (login, accounts): builds the whole answer.
// The session token is the caller's cookie, if any (a guest signing up).
using OpenHandler = GameAnswer (*)(GameService& game, const Request& req, const std::string& sessionToken,
                                   const std::string& peer);
// The same, answering through `done` later and maybe on another thread, so
// the HTTP worker is free meanwhile (password work). `done` runs once.
using AsyncOpenHandler = void (*)(GameService& game, const Request& req, const std::string& sessionToken,
                                  const std::string& peer, std::function<void(GameAnswer)> done);
// Runs when the request failed after all (a server or balance error): may
// replace the refusal answer with what the client still needs to go on.
using FailureHandler = void (*)(GameService& game, const Request& req, const std::string& sessionToken,
                                const std::string& text, GameAnswer& answer);

// The statement of a read the handler starts with (its one value: the player
// id), for requests that have one: it goes with the session check, in one
// exchange on PostgreSQL, and its rows reach the handler as Turn::started.
using StartRead = const std::string& (*)(const Request& req);

enum class Gate : uint8_t {
  Open,     // no session needed
  Session,  // needs the player's session
  Dev,      // needs the session and a server started with --dev; unknown otherwise
};

struct CommandRow {
  int16_t command;
  const char* feature;  // for logs: which part of the game owns it
  Gate gate;
  SessionHandler session;   // Session and Dev rows
  OpenHandler open;         // Open rows
  FailureHandler failed;    // optional
  AsyncOpenHandler deferred;  // optional, Open rows: what the HTTP route runs instead of `open`
  StartRead startRead;        // optional, Session rows
  // Session rows that read and write only the player's own rows (and shared
  // counters such as jackpots): on PostgreSQL their reads may go ahead of
  // other players' writes in one group (Database::submitAhead).
  bool grouped;
};

// The row of a request id, or nullptr for an id the client never sends.
const CommandRow* findCommand(int16_t command);
// All rows, in table order (for tests and --help style listings).
const std::vector<CommandRow>& commandTable();

}  // namespace gameserver
