// Random tokens, stored token hashes and password hashes (libsodium).
//
// Threads: every function is thread-safe (libsodium after initCrypto(), which
// runs once however many threads call it); no state of its own.
#pragma once

#include <cstdint>
#include <string>

namespace gameserver {

// Calls sodium_init once; throws when the library cannot start.
void initCrypto();

// 128 random bits as 32 hex digits.
std::string randomToken();
// The form a token is stored in: hex BLAKE2b-256 of the token text.
std::string hashToken(const std::string& token);

// argon2id, libsodium's interactive limits. Empty on failure (out of memory).
std::string hashPassword(const std::string& password);
// New hashes at libsodium's minimum limits instead (tests that hash dozens
// of passwords, so that a loaded machine does not stretch them past their
// time-out); verifying reads the limits from the stored hash either way.
void setMinimalPasswordCost(bool minimal);
bool verifyPassword(const std::string& stored, const std::string& password);

// Uniform in [0, bound) without modulo bias.
uint32_t randomBelow(uint32_t bound);

}  // namespace gameserver
