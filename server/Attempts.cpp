#include "server/Attempts.h"

#include <algorithm>

#include "server/Crypto.h"
#include "server/Log.h"

namespace gameserver {

namespace {

std::string placeholders(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
  return s;
}

std::vector<LoginAttempts::Count> countsOf(const Rows& rows) {
  std::vector<LoginAttempts::Count> out;
  out.reserve(rows.size());
  for (const Row& r : rows) out.push_back({r.getText(0), static_cast<int>(r.getInt(1)), r.getInt(2)});
  return out;
}

// E-mails are the client's bytes, of any length and encoding: the key holds
// their hash.
std::string accountKey(const std::string& email) { return "e:" + hashToken(email); }
std::string addressKey(const std::string& address) { return "a:" + address; }

AttemptLimiter::Options addressRule() {
  // Many players may share one address: more free tries before waits start.
  AttemptLimiter::Options o;
  o.freeFailures = 20;
  return o;
}

}  // namespace

std::vector<LoginAttempts::Count> LoginAttempts::read(const std::vector<std::string>& keys) {
  if (keys.empty()) return {};
  Params p(keys.begin(), keys.end());
  return countsOf(c_.query(
      "SELECT attempt_key, failures, last_at FROM login_attempts WHERE attempt_key IN (" + placeholders(keys.size()) + ")",
      p));
}

std::vector<LoginAttempts::Count> LoginAttempts::failed(const std::vector<std::string>& keys, int64_t nowMs,
                                                        int64_t forgetMs) {
  if (keys.empty()) return {};
  std::string values;
  Params p;
  for (const std::string& k : keys) {
    values += values.empty() ? "(?, 1, ?)" : ", (?, 1, ?)";
    p.emplace_back(k);
    p.emplace_back(nowMs);
  }
  p.emplace_back(forgetMs);
  // The count grows in the statement itself, so failures on several
  // processes at once all count. A clock behind the last failure's keeps it.
  return countsOf(c_.query(
      "INSERT INTO login_attempts (attempt_key, failures, last_at) VALUES " + values +
          " ON CONFLICT (attempt_key) DO UPDATE SET "
          "failures = CASE WHEN excluded.last_at - login_attempts.last_at > CAST(? AS BIGINT) THEN 1 "
          "ELSE login_attempts.failures + 1 END, "
          "last_at = CASE WHEN excluded.last_at > login_attempts.last_at THEN excluded.last_at "
          "ELSE login_attempts.last_at END "
          "RETURNING attempt_key, failures, last_at",
      p));
}

void LoginAttempts::clear(const std::string& key) {
  c_.exec("DELETE FROM login_attempts WHERE attempt_key = ?", {key});
}

int64_t LoginAttempts::purge(int64_t quietBeforeMs, int64_t maxRows) {
  int64_t n = static_cast<int64_t>(
      c_.query("DELETE FROM login_attempts WHERE last_at < ? RETURNING 1", {quietBeforeMs}).size());
  // Still more rows than the bound (a flood from many addresses within the
  // hour): the ones that failed least recently go first.
  n += static_cast<int64_t>(c_.query("DELETE FROM login_attempts WHERE last_at <= (SELECT last_at FROM login_attempts "
                                     "ORDER BY last_at DESC LIMIT 1 OFFSET ?) RETURNING 1",
                                     {maxRows})
                                .size());
  return n;
}

LoginLimits::LoginLimits() : perAccount_(AttemptLimiter::Options{}), perAddress_(addressRule()) {}

int64_t LoginLimits::nowMs() const {
  if (int64_t pinned = pinnedMs_.load()) return pinned;
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace {

// The first filters count in wall-clock milliseconds like the database, on
// the steady clock's type (whose nanoseconds since 1970 would not fit).
AttemptLimiter::Clock::time_point filterTime(int64_t ms) {
  constexpr int64_t kBase = 1700000000000;  // November 2023
  return AttemptLimiter::Clock::time_point(std::chrono::milliseconds(ms - kBase));
}

}  // namespace

AttemptLimiter& LoginLimits::limiterFor(const std::string& key) {
  return key.compare(0, 2, "e:") == 0 ? perAccount_ : perAddress_;
}

std::chrono::milliseconds LoginLimits::knownWait(const std::string& email, const std::string& address) {
  auto now = filterTime(nowMs());
  return std::max(perAccount_.waitFor(accountKey(email), now), perAddress_.waitFor(addressKey(address), now));
}

std::chrono::milliseconds LoginLimits::waitOf(const LoginAttempts::Count& c, int64_t nowMs) {
  const AttemptLimiter::Options& rule = limiterFor(c.key).options();
  if (nowMs - c.lastMs > rule.forgetAfter.count()) return std::chrono::milliseconds(0);
  int64_t left = c.lastMs + AttemptLimiter::waitAfter(c.failures, rule).count() - nowMs;
  return std::chrono::milliseconds(std::max<int64_t>(0, left));
}

void LoginLimits::adopt(const std::vector<LoginAttempts::Count>& counts, const std::vector<std::string>& keys,
                        int64_t nowMs) {
  for (const std::string& k : keys) {
    auto it = std::find_if(counts.begin(), counts.end(), [&](const LoginAttempts::Count& c) { return c.key == k; });
    // Only a running wait is worth keeping: the filter refuses nothing else.
    if (it == counts.end() || waitOf(*it, nowMs).count() == 0) limiterFor(k).adopt(k, 0, filterTime(nowMs));
    else limiterFor(k).adopt(k, it->failures, filterTime(it->lastMs));
  }
}

std::chrono::milliseconds LoginLimits::wait(Connection& c, const std::string& email, const std::string& address) {
  const std::vector<std::string> keys{accountKey(email), addressKey(address)};
  int64_t now = nowMs();
  auto counts = LoginAttempts(c).read(keys);
  adopt(counts, keys, now);
  std::chrono::milliseconds longest(0);
  for (const auto& n : counts) longest = std::max(longest, waitOf(n, now));
  return longest;
}

void LoginLimits::failed(Connection& c, const std::string& email, const std::string& address) {
  std::vector<std::string> keys;
  if (!email.empty()) keys.push_back(accountKey(email));
  keys.push_back(addressKey(address));
  int64_t now = nowMs();
  int64_t forget = std::max(perAccount_.options().forgetAfter, perAddress_.options().forgetAfter).count();
  try {
    adopt(LoginAttempts(c).failed(keys, now, forget), keys, now);
  } catch (const std::exception& e) {
    // The answer stays "wrong e-mail or password"; this process still counts it.
    GS_LOG_ERROR("account login from %s: the failure could not be counted in the database: %s", address.c_str(),
                 e.what());
    for (const std::string& k : keys) limiterFor(k).failed(k, filterTime(now));
  }
}

void LoginLimits::succeeded(Connection& c, const std::string& email) {
  const std::string key = accountKey(email);
  LoginAttempts(c).clear(key);
  perAccount_.succeeded(key);
}

int64_t LoginLimits::purge(Connection& c) {
  int64_t forget = std::max(perAccount_.options().forgetAfter, perAddress_.options().forgetAfter).count();
  return LoginAttempts(c).purge(nowMs() - forget, kMaxRows);
}

}  // namespace gameserver
