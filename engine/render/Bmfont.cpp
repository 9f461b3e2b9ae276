/*
 * Reads the text form of a .fnt file into glyph boxes and kerning pairs, then places the glyphs of
 * a string with them. Loading hands the file's text to the parser, which splits each line into
 * key=value fields and picks the record type from the word the line starts with. A font that could
 * not be read keeps a zero line height and an empty page name, which is how callers recognise it
 * as not valid.
 */
#include "engine/render/Bmfont.h"

#include "engine/media/BitmapFont.h"
#include "engine/media/Content.h"

#include <sstream>

namespace engine {
namespace render {
namespace {

// key=value pairs of one .fnt line; quoted values keep their spaces.
std::map<std::string, std::string> fields(const std::string& line) {
    std::map<std::string, std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        size_t eq = line.find('=', i);
        if (eq == std::string::npos) break;
        std::string key = line.substr(i, eq - i);
        // The first key of a line still has the record name before it: "char id=65" yields "char
        // id" here, and the part after the last space is "id".
        size_t sp = key.rfind(' ');
        if (sp != std::string::npos) key = key.substr(sp + 1);
        i = eq + 1;
        std::string value;
        if (i < line.size() && line[i] == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) end = line.size();
            value = line.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            size_t end = line.find(' ', i);
            if (end == std::string::npos) end = line.size();
            value = line.substr(i, end - i);
            i = end;
        }
        out[key] = value;
    }
    return out;
}

// A missing key and a value that is not a number both read as 0, so one bad field does not stop
// the rest of the font from loading.
float num(const std::map<std::string, std::string>& f, const char* key) {
    auto it = f.find(key);
    if (it == f.end()) return 0.f;
    try {
        return std::stof(it->second);
    } catch (...) {
        return 0.f;
    }
}

} // namespace

BmFont BmFont::load(const std::string& fntFile) {
    std::string text;
    if (fntFile.empty() || !content::exists(fntFile) || !content::readText(fntFile, text)) return BmFont();
    return parse(text, fntFile);
}

BmFont BmFont::parse(const std::string& text, const std::string& fntFile) {
    BmFont font;
    std::istringstream in(text);
    std::string line;
    const size_t slash = fntFile.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : fntFile.substr(0, slash + 1);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto f = fields(line);
        // The trailing space is part of the match: it keeps "chars count=..." from being taken for
        // a "char" record, and "kernings" for a "kerning" one.
        if (line.rfind("common ", 0) == 0) {
            font._lineHeight = num(f, "lineHeight");
        } else if (line.rfind("page ", 0) == 0) {
            if (num(f, "id") == 0.f && f.count("file")) {
                const std::string& file = f["file"];
                // Only a plain name next to the font: no way out of its folder.
                if (file.find("..") == std::string::npos && !file.empty() && file[0] != '/') font._page = dir + file;
            }
        } else if (line.rfind("char ", 0) == 0) {
            // Only page 0 is kept as the picture, so glyphs that sit on other pages are left out
            // and later count as unknown.
            if (num(f, "page") != 0.f) continue;
            Glyph g;
            g.src = Rect(num(f, "x"), num(f, "y"), num(f, "width"), num(f, "height"));
            g.xoffset = num(f, "xoffset");
            g.yoffset = num(f, "yoffset");
            g.xadvance = num(f, "xadvance");
            font._glyphs[uint32_t(num(f, "id"))] = g;
        } else if (line.rfind("kerning ", 0) == 0) {
            font._kerning[{uint32_t(num(f, "first")), uint32_t(num(f, "second"))}] = num(f, "amount");
        }
    }
    return font;
}

std::vector<BmFont::Placed> BmFont::layout(const std::string& utf8) const {
    std::vector<Placed> out;
    float x = 0.f, y = 0.f;
    uint32_t prev = 0;
    for (char32_t cp : decodeUtf8(utf8)) {
        if (cp == U'\n') {
            x = 0.f;
            y += _lineHeight;
            // Resetting this keeps the last glyph of one line from kerning with the first of the
            // next.
            prev = 0;
            continue;
        }
        auto it = _glyphs.find(uint32_t(cp));
        if (it == _glyphs.end()) continue;
        auto k = _kerning.find({prev, uint32_t(cp)});
        // Kerning moves the pen before the glyph is placed: after an advance of 10 and a pair
        // amount of -2, the second glyph starts at 8 plus its own xoffset.
        if (k != _kerning.end()) x += k->second;
        const Glyph& g = it->second;
        // A glyph with an empty box, as a space often has, yields nothing to draw but still
        // advances the pen.
        if (g.src.size.width > 0 && g.src.size.height > 0) out.push_back({g.src, x + g.xoffset, y + g.yoffset});
        x += g.xadvance;
        prev = uint32_t(cp);
    }
    return out;
}

} // namespace render
} // namespace engine
