/*
 * Reads text .fnt files into advances, kerning pairs and a line height, and measures UTF-8 text
 * with them. The cache loads a file on first request and hands out shared, read-only metrics;
 * parsing splits each line into fields and picks out the numbers. When a file is missing or has no
 * usable line height, one shared fallback object with fixed advances takes its place, so callers
 * of the cache always get metrics.
 */
#include "engine/media/BitmapFont.h"

#include "engine/base/Log.h"
#include "engine/media/Content.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace engine {
namespace {

// "key=value" pairs of one .fnt line; values may be quoted.
std::map<std::string, std::string> fields(const std::string& line) {
    // For `char id=65 face="A B"` the result is id → 65 and face → A B. The leading word has no
    // '=' and is dropped, and a repeated key keeps its last value.
    std::map<std::string, std::string> f;
    size_t i = 0, n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t k = i;
        while (i < n && line[i] != '=' && line[i] != ' ' && line[i] != '\t') ++i;
        std::string key = line.substr(k, i - k);
        // A bare word ends at a blank or at the end of the line; the next round skips that blank,
        // so the scan always moves forward.
        if (i >= n || line[i] != '=') continue;
        ++i;
        std::string value;
        if (i < n && line[i] == '"') {
            size_t e = line.find('"', i + 1);
            // An unclosed quote takes the rest of the line as its value.
            if (e == std::string::npos) e = n;
            value = line.substr(i + 1, e - i - 1);
            i = e + 1;
        } else {
            size_t v = i;
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
            value = line.substr(v, i - v);
        }
        f[key] = value;
    }
    return f;
}

// Leaves out untouched on failure. Trailing text is tolerated, so "12px" gives 12, while a value
// with no leading number is refused.
bool number(const std::map<std::string, std::string>& f, const char* key, long& out) {
    auto it = f.find(key);
    if (it == f.end() || it->second.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(it->second.c_str(), &end, 10);
    if (end == it->second.c_str()) return false;
    out = v;
    return true;
}

} // namespace

std::u32string decodeUtf8(const std::string& s) {
    std::u32string out;
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start
        // one, such as a stray continuation byte.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Only one byte is skipped on an error, so a valid character right after a broken sequence
        // survives: E2 82 41 gives two U+FFFD and then "A".
        if (len == 0 || i + len > n) { out.push_back(0xFFFD); ++i; continue; }
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) { ok = false; break; }
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
            // 0xE9.
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) { out.push_back(0xFFFD); ++i; continue; }
        out.push_back(cp);
        i += len;
    }
    return out;
}

bool BitmapFontMetrics::parse(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    // -1 marks "not seen yet". Everything is gathered in locals and moved into the members only
    // once a line height is known, which keeps the old metrics intact on failure.
    long lineHeight = -1;
    std::map<uint32_t, float> adv;
    std::map<std::pair<uint32_t, uint32_t>, float> kern;
    while (std::getline(in, line)) {
        size_t sp = line.find_first_of(" \t");
        std::string tag = line.substr(0, sp);
        // Tags are compared whole, so the "chars" and "kernings" count lines are not mistaken for
        // entries.
        if (tag == "common") {
            long v;
            if (number(fields(line), "lineHeight", v)) lineHeight = v;
        } else if (tag == "char") {
            auto f = fields(line);
            long id, a;
            if (number(f, "id", id) && id >= 0 && number(f, "xadvance", a)) adv[uint32_t(id)] = float(a);
        } else if (tag == "kerning") {
            auto f = fields(line);
            long a, b, amount;
            if (number(f, "first", a) && number(f, "second", b) && number(f, "amount", amount))
                kern[{uint32_t(a), uint32_t(b)}] = float(amount);
        }
    }
    if (lineHeight < 0) return false;
    _lineHeight = float(lineHeight);
    _advances = std::move(adv);
    _kerning = std::move(kern);
    _fallback = false;
    return true;
}

float BitmapFontMetrics::advance(uint32_t cp) const {
    if (_fallback) return kDefaultAdvance;
    auto it = _advances.find(cp);
    return it == _advances.end() ? 0.f : it->second;
}

// With the fallback metrics "ab\nc" measures 40 by 60: the wider line has two advances of 20, and
// there are two lines of 30. A trailing newline counts as another line, while empty text has no
// height at all.
Size BitmapFontMetrics::measure(const std::string& utf8) const {
    std::u32string cps = decodeUtf8(utf8);
    float widest = 0.f, width = 0.f;
    int lines = 1;
    uint32_t prev = 0;
    for (char32_t cp : cps) {
        if (cp == U'\n') {
            widest = std::max(widest, width);
            width = 0.f;
            ++lines;
            // Zero means "no previous character", so kerning is not applied across a line break.
            prev = 0;
            continue;
        }
        width += advance(cp);
        if (prev && !_fallback) {
            auto k = _kerning.find({prev, uint32_t(cp)});
            if (k != _kerning.end()) width += k->second;
        }
        prev = cp;
    }
    widest = std::max(widest, width);
    if (cps.empty()) return Size(0.f, 0.f);
    return Size(widest, _lineHeight * float(lines));
}

std::shared_ptr<const BitmapFontMetrics> BitmapFontMetrics::fallback() {
    static auto f = std::make_shared<const BitmapFontMetrics>();
    return f;
}

BitmapFontCache& BitmapFontCache::getInstance() {
    static BitmapFontCache* c = new BitmapFontCache();
    return *c;
}

// Failures are cached as well, so a file that turns up later is not read until clear(). Metrics
// already handed out outlive clear() through their shared pointers.
std::shared_ptr<const BitmapFontMetrics> BitmapFontCache::get(const std::string& fntFile) {
    auto it = _fonts.find(fntFile);
    if (it != _fonts.end()) return it->second;
    std::shared_ptr<const BitmapFontMetrics> result;
    std::string text;
    if (!content::readText(fntFile, text)) {
        MissingContent::getInstance().report(fntFile, "bitmap font");
        result = BitmapFontMetrics::fallback();
    } else {
        auto m = std::make_shared<BitmapFontMetrics>();
        if (m->parse(text)) {
            result = m;
        } else {
            log("bad bitmap font %s: no common line height; using stand-in metrics", fntFile.c_str());
            result = BitmapFontMetrics::fallback();
        }
    }
    _fonts[fntFile] = result;
    return result;
}

} // namespace engine
