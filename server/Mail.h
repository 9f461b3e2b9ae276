// Player mail: storage, the list and confirmation replies, and the read and
// collect operations. Gifts are credited through ledger rows in the caller's
// transaction, so a mail is marked collected exactly when its gift is paid.
//
// Threads: a MailStore works on the connection it is given and belongs to the
// thread holding that connection's lease; the builders are pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/Commands.h"
#include "server/Db.h"
#include "server/Store.h"
#include "server/Wire.h"

namespace gameserver {

// Every mail record must fit one message that fits one batch on its own.
constexpr size_t kMaxMailTitle = 100;
constexpr size_t kMaxMailContent = 800;
// The client keeps the 20 newest after new mail arrives; the list sends no more.
constexpr size_t kMailListLimit = 20;

struct MailRecord {
  int64_t id = 0;
  int64_t sentAtMs = 0;
  bool read = false;
  bool received = false;
  std::string title, content;
  int32_t gold = 0, gems = 0;

  bool hasGift() const { return (gold > 0 || gems > 0) && !received; }
};

// A mail request the player may not make (not their mail, nothing to collect).
struct MailRefusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// 620 with as many mails as fit, then 623s for the rest; each message is
// small enough to travel alone in one answer. An empty box is one empty 620.
std::vector<Bytes> buildMailReplies(const std::vector<MailRecord>& mails);
Bytes buildMailId(int16_t command, int32_t mailId);
// 623 with one new mail.
Bytes buildNewMail(const MailRecord& m);
// Wire size of one record inside 620 / 623.
size_t mailRecordSize(const MailRecord& m);

class MailStore {
 public:
  explicit MailStore(Connection& c) : c_(c) {}
  // Puts a mail into the player's box; throws std::invalid_argument for
  // texts that would not fit a message or a negative gift.
  int64_t add(int64_t playerId, const std::string& title, const std::string& content, int32_t gold, int32_t gems,
              int64_t sentAtMs);
  // Newest first.
  std::vector<MailRecord> newest(int64_t playerId, size_t limit);
  // Only ever the player's own mail.
  std::optional<MailRecord> find(int64_t playerId, int64_t mailId);
  void markRead(int64_t playerId, int64_t mailId);
  void markReceived(int64_t playerId, int64_t mailId);
  int64_t count(int64_t playerId);

 private:
  Connection& c_;
};

// The operations behind the mail requests. They run inside the request's
// transaction with the player's row locked.
std::vector<Bytes> mailListReplies(Store& store, int64_t playerId);
// 622: marks the mail read; MailRefusal for a mail that is not the player's.
std::vector<Bytes> readMail(Store& store, int64_t playerId, int32_t mailId);
// 621: credits the gift (ledger rows) and marks it collected; answers 621,
// then 201 and/or 202. A gift already collected changes nothing and answers
// 621 again so the client catches up. MailRefusal for a foreign mail.
std::vector<Bytes> collectMail(Store& store, int64_t playerId, int32_t mailId, int64_t now, bool* alreadyCollected = nullptr);

}  // namespace gameserver
