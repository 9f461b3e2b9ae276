/*
 * Draws random tokens and numbers, and hashes tokens and passwords with libsodium. The public
 * functions that use the library call initCrypto() first, so callers need no start-up order. A
 * password hash carries its own salt and limits, which is all verifyPassword() needs besides the
 * password.
 */
#include "server/Crypto.h"

#include <sodium.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace gameserver {
namespace {
std::string hex(const unsigned char* p, size_t n) {
  // sodium_bin2hex also writes a closing NUL: 16 bytes need 33 characters, and pop_back leaves 32.
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), p, n);
  out.pop_back();
  return out;
}
}  // namespace

void initCrypto() {
  static std::once_flag once;
  static bool ok = false;
  // sodium_init returns 1 when already initialised, so only a negative result is a failure. It is
  // remembered: later calls throw again without a retry.
  std::call_once(once, [] { ok = sodium_init() >= 0; });
  if (!ok) throw std::runtime_error("libsodium failed to initialise");
}

std::string randomToken() {
  initCrypto();
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  return hex(b, sizeof b);
}

std::string hashToken(const std::string& token) {
  initCrypto();
  unsigned char h[crypto_generichash_BYTES];
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr, 0);
  return hex(h, sizeof h);
}

namespace {
std::atomic<bool> g_minimalPasswordCost{false};
}  // namespace

void setMinimalPasswordCost(bool minimal) { g_minimalPasswordCost = minimal; }

std::string hashPassword(const std::string& password) {
  initCrypto();
  // Read once, so both limits below come from the same setting.
  const bool minimal = g_minimalPasswordCost;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(),
                        minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return {};
  return out;
}

bool verifyPassword(const std::string& stored, const std::string& password) {
  initCrypto();
  // An empty hash, which hashPassword() returns on failure, matches no password.
  if (stored.empty() || stored.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

uint32_t randomBelow(uint32_t bound) {
  initCrypto();
  return randombytes_uniform(bound);
}

}  // namespace gameserver
