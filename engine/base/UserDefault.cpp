/*
 * Keeps settings as strings in one mutex-guarded map that is filled from a text file on first use.
 * Typed getters fetch the string through lookup(), parse it and fall back to the caller's default;
 * typed setters format a string and end in setStringForKey(). Setters touch memory only, so
 * flush() has to be called to write the whole map out. The detail functions turn a map into
 * escaped lines and back, and move a file that fails to load out of the way.
 */
#include "engine/base/UserDefault.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace engine {
namespace detail {
namespace {

const char kHex[] = "0123456789abcdef";

void escapeInto(std::string& out, const std::string& s) {
    for (char ch : s) {
        // Where char is signed, bytes from 0x80 up are negative: they would pass the c < 0x20 test
        // and give a negative index into kHex. As unsigned they are copied through unchanged,
        // which keeps UTF-8 text readable.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                // Always two digits, as unescape() expects: byte 0x1b becomes \x1b, from 0x1b >> 4
                // = 1 and 0x1b & 0xf = 11, the letter b.
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 0xf];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reverses escapeInto(). A lone backslash at the end, an unknown escape or a bad hex digit returns
// false, and out may then hold a partial result.
bool unescape(const std::string& s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= s.size()) return false;
        switch (s[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 'x': {
            // i stands on the x, so both digits exist only if i + 2 is still a valid index.
            if (i + 2 >= s.size()) return false;
            int hi = hexDigit(s[i + 1]);
            int lo = hexDigit(s[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

} // namespace

std::string encodeKeyValues(const std::string& header, const std::map<std::string, std::string>& values) {
    std::string out = header;
    out += '\n';
    // Escaping leaves no raw tab or newline inside a key or value, so these two bytes can serve as
    // separators. The map's sorted order makes equal contents encode to equal text.
    for (const auto& kv : values) {
        escapeInto(out, kv.first);
        out += '\t';
        escapeInto(out, kv.second);
        out += '\n';
    }
    return out;
}

bool decodeKeyValues(const std::string& header, const std::string& text,
                     std::map<std::string, std::string>& out, std::string& error) {
    out.clear();
    size_t eol = text.find('\n');
    // The header must match the whole first line; a longer line with the same beginning is refused
    // too.
    if (eol == std::string::npos || text.compare(0, eol, header) != 0) {
        error = "unknown format";
        return false;
    }
    size_t pos = eol + 1;
    int lineNo = 1;
    while (pos < text.size()) {
        ++lineNo;
        eol = text.find('\n', pos);
        // encodeKeyValues() ends each line with a newline, so a last line without one means the
        // text was truncated. The entries read so far are dropped instead of being returned as a
        // partial store.
        if (eol == std::string::npos) {
            error = "line " + std::to_string(lineNo) + " is cut off";
            out.clear();
            return false;
        }
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        size_t tab = line.find('\t');
        std::string key, value;
        if (tab == std::string::npos || !unescape(line.substr(0, tab), key) ||
            !unescape(line.substr(tab + 1), value)) {
            error = "line " + std::to_string(lineNo) + " is malformed";
            out.clear();
            return false;
        }
        // If a key occurs twice, the later line wins.
        out[key] = value;
    }
    return true;
}

void loadKeyValueFile(const char* owner, const std::string& path, const std::string& header,
                      std::map<std::string, std::string>& out) {
    out.clear();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return;   // first run
    std::string text;
    std::string error;
    if (!FileUtils::getInstance().readFile(path, text)) {
        // out is still empty here, and the file is set aside just like one that fails to decode.
        error = "cannot be read";
    } else if (decodeKeyValues(header, text, out, error)) {
        return;
    }
    // rename keeps the mode of the set-aside copy (0600 for secrets).
    std::string aside = path + ".corrupt";
    // On POSIX, rename replaces an earlier .corrupt file, so only the latest one is kept.
    if (std::rename(path.c_str(), aside.c_str()) == 0) {
        log("%s: %s is unreadable (%s); starting empty, old file kept as %s", owner, path.c_str(),
            error.c_str(), aside.c_str());
    } else {
        log("%s: %s is unreadable (%s); starting empty", owner, path.c_str(), error.c_str());
    }
}

} // namespace detail

namespace {
// decodeKeyValues() compares this text exactly. Changing it makes existing settings files load as
// "unknown format", and they are then set aside.
const char kHeader[] = "tidemarrow-settings 1";
}

UserDefault& UserDefault::getInstance() {
    // The object is never deleted, so it stays usable while other static objects are destroyed at
    // exit.
    static UserDefault* u = new UserDefault();
    return *u;
}

void UserDefault::ensureLoaded() {
    if (_loaded) return;
    // Set whatever the load brings: after a failed load the store counts as loaded and empty, and
    // later calls do not try again until reload() or reset().
    _loaded = true;
    _path = FileUtils::getInstance().getWritablePath() + kFileName;
    detail::loadKeyValueFile("UserDefault", _path, kHeader, _values);
}

bool UserDefault::lookup(const std::string& key, std::string& out) {
    // The mutex is not recursive, so code that already holds it must not call lookup(). The value
    // is copied out, which lets the getters parse without the lock.
    std::lock_guard<std::mutex> lock(_mutex);
    ensureLoaded();
    auto it = _values.find(key);
    if (it == _values.end()) return false;
    out = it->second;
    return true;
}

int UserDefault::getIntegerForKey(const std::string& key, int defaultValue) {
    std::string s;
    if (!lookup(key, s) || s.empty()) return defaultValue;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // The whole string must be a number within int range: "12abc" stops at the a, and "3000000000"
    // is too large, so both give the default.
    if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return defaultValue;
    return static_cast<int>(v);
}

bool UserDefault::getBoolForKey(const std::string& key, bool defaultValue) {
    std::string s;
    if (!lookup(key, s)) return defaultValue;
    // The digits let a value stored by setIntegerForKey() as 1 or 0 be read as a bool; 2 gives the
    // default.
    if (s == "true" || s == "1") return true;
    if (s == "false" || s == "0") return false;
    return defaultValue;
}

double UserDefault::getDoubleForKey(const std::string& key, double defaultValue) {
    std::string s;
    if (!lookup(key, s) || s.empty()) return defaultValue;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (*end != '\0') return defaultValue;
    return v;
}

float UserDefault::getFloatForKey(const std::string& key, float defaultValue) {
    return static_cast<float>(getDoubleForKey(key, defaultValue));
}

std::string UserDefault::getStringForKey(const std::string& key, const std::string& defaultValue) {
    std::string s;
    return lookup(key, s) ? s : defaultValue;
}

void UserDefault::setStringForKey(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(_mutex);
    ensureLoaded();
    _values[key] = value;
}

void UserDefault::setIntegerForKey(const std::string& key, int value) {
    setStringForKey(key, std::to_string(value));
}

void UserDefault::setBoolForKey(const std::string& key, bool value) {
    setStringForKey(key, value ? "true" : "false");
}

void UserDefault::setDoubleForKey(const std::string& key, double value) {
    char buf[64];
    // 17 significant digits are enough for an IEEE double to read back as exactly the same value;
    // for a float, 9 are enough.
    std::snprintf(buf, sizeof buf, "%.17g", value);
    setStringForKey(key, buf);
}

void UserDefault::setFloatForKey(const std::string& key, float value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
    setStringForKey(key, buf);
}

bool UserDefault::hasKey(const std::string& key) {
    std::string s;
    return lookup(key, s);
}

void UserDefault::deleteValueForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(_mutex);
    ensureLoaded();
    _values.erase(key);
}

bool UserDefault::flush() {
    std::lock_guard<std::mutex> lock(_mutex);
    ensureLoaded();
    // The lock is held during the write, so the file is one consistent snapshot and setters on
    // other threads wait. The target is the path fixed at load time, even if the writable path has
    // changed since.
    return FileUtils::writeFileAtomically(_path, detail::encodeKeyValues(kHeader, _values));
}

void UserDefault::reset() {
    std::lock_guard<std::mutex> lock(_mutex);
    _loaded = false;
    _path.clear();
    _values.clear();
}

void UserDefault::reload() {
    std::lock_guard<std::mutex> lock(_mutex);
    // Clearing the flag is enough: ensureLoaded() works out the path again, and loadKeyValueFile()
    // empties _values first. Changes that were not flushed are lost.
    _loaded = false;
    ensureLoaded();
}

std::string UserDefault::getFilePath() {
    std::lock_guard<std::mutex> lock(_mutex);
    ensureLoaded();
    return _path;
}

} // namespace engine
