#pragma once
// Glyph boxes of a text-form .fnt bitmap font, for drawing its labels from
// the font's page picture.
#include "engine/base/Types.h"

#include <map>
#include <string>
#include <vector>

namespace engine {
namespace render {

class BmFont {
public:
    struct Glyph {
        Rect src;   // in the page picture, from its top-left corner
        float xoffset = 0, yoffset = 0, xadvance = 0;
    };
    struct Placed {
        Rect src;
        float x = 0, y = 0;   // the glyph box's top-left, y down from the first line's top
    };

    // A font whose file is missing or unreadable is not valid.
    static BmFont load(const std::string& fntFile);
    static BmFont parse(const std::string& text, const std::string& fntFile);
    bool valid() const { return _lineHeight > 0 && !_page.empty(); }
    const std::string& pageFile() const { return _page; }
    float lineHeight() const { return _lineHeight; }
    // Glyphs of a UTF-8 text laid out line by line; unknown glyphs are skipped.
    std::vector<Placed> layout(const std::string& utf8) const;

private:
    float _lineHeight = 0;
    std::string _page;
    std::map<uint32_t, Glyph> _glyphs;
    std::map<std::pair<uint32_t, uint32_t>, float> _kerning;
};

} // namespace render
} // namespace engine
