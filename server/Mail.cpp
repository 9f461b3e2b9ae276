/*
 * Stores mails as rows, turns them into client messages, and carries out the read and collect
 * requests. A request looks the mail up by player and id, changes its flag, and returns the
 * messages to send, with the confirmation first. Listing takes the newest rows and packs them into
 * as few messages as order and size allow. Refusals are thrown before the first write of the
 * request, so a refused request has changed nothing here.
 */
#include "server/Mail.h"

#include "server/Log.h"
#include "server/Replies.h"

namespace gameserver {

// Must mirror putMail field by field, since buildMailReplies relies on it to know what fits. The
// fixed part is 26 bytes, and each text adds its length after a 2-byte prefix: a 5-byte title and
// 20-byte content give 51.
size_t mailRecordSize(const MailRecord& m) { return 4 + 8 + 1 + 1 + 2 + m.title.size() + 2 + m.content.size() + 4 + 4; }

namespace {

void putMail(ReplyWriter& w, const MailRecord& m) {
  w.putInt(static_cast<int32_t>(m.id)).putLong(m.sentAtMs).putBool(m.read).putBool(m.received);
  w.putString(m.title).putString(m.content).putInt(m.gold).putInt(m.gems);
}

// Reads by position, so the indexes must follow the order of kMailColumns; a column added in the
// middle shifts those after it.
MailRecord fromRow(const Row& r) {
  MailRecord m;
  m.id = r.getInt(0);
  m.sentAtMs = r.getInt(1);
  m.read = r.getInt(2) != 0;
  m.received = r.getInt(3) != 0;
  m.title = r.getText(4);
  m.content = r.getText(5);
  m.gold = static_cast<int32_t>(r.getInt(6));
  m.gems = static_cast<int32_t>(r.getInt(7));
  return m;
}

const char* kMailColumns = "id, sent_at, is_read, received, title, content, gold, gems";

}  // namespace

std::vector<Bytes> buildMailReplies(const std::vector<MailRecord>& mails) {
  // Batch header (2) plus the message header (4) and the count (1).
  constexpr size_t kRoom = kMaxBatch - 2 - kReplyHeader - 1;
  // The loop body runs once even for no mails, which yields the single message with count 0.
  std::vector<Bytes> out;
  size_t i = 0;
  do {
    size_t used = 0, n = 0;
    // The count travels in one byte, hence the cap of 255 beside the size limit.
    while (i + n < mails.size() && n < 255 && used + mailRecordSize(mails[i + n]) <= kRoom) {
      used += mailRecordSize(mails[i + n]);
      ++n;
    }
    // Without this throw, i would stop advancing and the loop would append empty messages forever.
    if (n == 0 && i < mails.size()) throw std::length_error("mail record too large for one message");
    ReplyWriter w(out.empty() ? cmd::MailList : cmd::NewMail);
    w.putChar(static_cast<uint8_t>(n));
    for (size_t k = 0; k < n; ++k) putMail(w, mails[i + k]);
    out.push_back(w.finish());
    i += n;
  } while (i < mails.size());
  return out;
}

Bytes buildMailId(int16_t command, int32_t mailId) { return ReplyWriter(command).putInt(mailId).finish(); }

Bytes buildNewMail(const MailRecord& m) {
  ReplyWriter w(cmd::NewMail);
  w.putChar(1);
  putMail(w, m);
  return w.finish();
}

int64_t MailStore::add(int64_t playerId, const std::string& title, const std::string& content, int32_t gold,
                       int32_t gems, int64_t sentAtMs) {
  // Limits count bytes, not characters, so text in a multi-byte encoding reaches them sooner.
  if (title.size() > kMaxMailTitle) throw std::invalid_argument("mail title longer than " + std::to_string(kMaxMailTitle) + " bytes");
  if (content.size() > kMaxMailContent)
    throw std::invalid_argument("mail content longer than " + std::to_string(kMaxMailContent) + " bytes");
  if (gold < 0 || gems < 0) throw std::invalid_argument("a mail gift cannot be negative");
  Rows r = c_.query(
      "INSERT INTO mail (player_id, sent_at, is_read, received, title, content, gold, gems) "
      "VALUES (?, ?, 0, 0, ?, ?, ?, ?) RETURNING id",
      {playerId, sentAtMs, title, content, gold, gems});
  return r.at(0).getInt(0);
}

// The id breaks ties between mails with the same sent_at, keeping the order stable between calls.
std::vector<MailRecord> MailStore::newest(int64_t playerId, size_t limit) {
  std::vector<MailRecord> out;
  for (const Row& r : c_.query(std::string("SELECT ") + kMailColumns +
                                   " FROM mail WHERE player_id = ? ORDER BY sent_at DESC, id DESC LIMIT ?",
                               {playerId, static_cast<int64_t>(limit)}))
    out.push_back(fromRow(r));
  return out;
}

// Another player's mail gives the same empty result as an id that does not exist.
std::optional<MailRecord> MailStore::find(int64_t playerId, int64_t mailId) {
  Rows r = c_.query(std::string("SELECT ") + kMailColumns + " FROM mail WHERE id = ? AND player_id = ?",
                    {mailId, playerId});
  if (r.empty()) return std::nullopt;
  return fromRow(r[0]);
}

void MailStore::markRead(int64_t playerId, int64_t mailId) {
  c_.exec("UPDATE mail SET is_read = 1 WHERE id = ? AND player_id = ?", {mailId, playerId});
}

void MailStore::markReceived(int64_t playerId, int64_t mailId) {
  c_.exec("UPDATE mail SET received = 1 WHERE id = ? AND player_id = ?", {mailId, playerId});
}

int64_t MailStore::count(int64_t playerId) {
  return c_.query("SELECT COUNT(*) FROM mail WHERE player_id = ?", {playerId}).at(0).getInt(0);
}

std::vector<Bytes> mailListReplies(Store& store, int64_t playerId) {
  return buildMailReplies(MailStore(store.connection()).newest(playerId, kMailListLimit));
}

std::vector<Bytes> readMail(Store& store, int64_t playerId, int32_t mailId) {
  MailStore mail(store.connection());
  // Checked first because the update in markRead reports nothing when it matches no row.
  if (!mail.find(playerId, mailId)) throw MailRefusal("No such mail");
  mail.markRead(playerId, mailId);
  return {buildMailId(cmd::MailRead, mailId)};
}

std::vector<Bytes> collectMail(Store& store, int64_t playerId, int32_t mailId, int64_t now, bool* alreadyCollected) {
  MailStore mail(store.connection());
  auto m = mail.find(playerId, mailId);
  if (!m) throw MailRefusal("No such mail");
  // Set only once the mail is found; on the refusal above the caller's flag keeps its value.
  if (alreadyCollected) *alreadyCollected = m->received;
  std::vector<Bytes> out{buildMailId(cmd::MailCollect, mailId)};
  // Comes before the gift check, so a repeated request gets its confirmation and never reaches the
  // credit below.
  if (m->received) {
    GS_LOG_INFO("mail %d of player %lld: gift already collected; nothing credited", mailId,
                static_cast<long long>(playerId));
    return out;
  }
  if (m->gold <= 0 && m->gems <= 0) throw MailRefusal("This mail has no gift");
  // The flag and the credits rely on the caller's transaction to stand or fall together. m is a
  // copy read earlier, so its amounts stay usable after this update.
  mail.markReceived(playerId, mailId);
  if (m->gold > 0)
    out.push_back(buildCoins(static_cast<int32_t>(store.changeBalance(playerId, Currency::Coins, m->gold, "mail gift", now))));
  if (m->gems > 0)
    out.push_back(buildGems(static_cast<int32_t>(store.changeBalance(playerId, Currency::Gems, m->gems, "mail gift", now))));
  GS_LOG_INFO("mail %d of player %lld: gift collected (%d coins, %d gems)", mailId, static_cast<long long>(playerId),
              m->gold, m->gems);
  return out;
}

}  // namespace gameserver
