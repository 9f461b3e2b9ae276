#pragma once
// Bitmap-font metrics from the text form of a .fnt file. Only what layout
// arithmetic needs: advances, kerning and the line height.
#include "engine/base/Types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace engine {

class BitmapFontMetrics {
public:
    // Stand-in metrics for a font whose .fnt is not there.
    static constexpr float kDefaultAdvance = 20.f;
    static constexpr float kDefaultLineHeight = 30.f;

    // Parses .fnt text; false (and metrics unchanged) when there is no
    // "common" line with a line height.
    bool parse(const std::string& text);

    float lineHeight() const { return _lineHeight; }
    bool isFallback() const { return _fallback; }
    // Advance of one code point; unknown glyphs advance 0 in a real font.
    float advance(uint32_t codePoint) const;
    // Width of the widest line and height of all lines of a UTF-8 text.
    Size measure(const std::string& utf8) const;

    static std::shared_ptr<const BitmapFontMetrics> fallback();

private:
    float _lineHeight = kDefaultLineHeight;
    bool _fallback = true;
    std::map<uint32_t, float> _advances;
    std::map<std::pair<uint32_t, uint32_t>, float> _kerning;
};

// Loaded metrics by file name; a missing or unreadable file gives the
// fallback metrics and is logged once.
class BitmapFontCache {
public:
    static BitmapFontCache& getInstance();
    std::shared_ptr<const BitmapFontMetrics> get(const std::string& fntFile);
    void clear() { _fonts.clear(); }

private:
    std::map<std::string, std::shared_ptr<const BitmapFontMetrics>> _fonts;
};

// UTF-8 to code points; malformed bytes count as one U+FFFD each.
std::u32string decodeUtf8(const std::string& s);

} // namespace engine
