/*
 * Holds the text, style and measured size of four label and input widgets; nothing here draws. For
 * the three label kinds a new string ends in a new content size: Text wraps it into lines,
 * TextBMFont asks its font metrics, and TextAtlas multiplies cell sizes. The text field measures
 * nothing; it edits its string on input-method events and reports them to one listener. Lengths
 * and cuts are counted in code points by way of decodeUtf8 and encode, except in TextAtlas, which
 * works byte by byte.
 */
#include "engine/ui/Text.h"

#include "engine/media/BitmapFont.h"

#include <algorithm>

namespace engine {
namespace ui {
namespace {

// The lead byte carries the length mark and the top bits, and each later byte carries 0x80 plus
// six more bits. U+20AC takes the three-byte branch and becomes E2 82 AC.
std::string encode(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

std::string encode(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) out += encode(c);
    return out;
}

} // namespace

size_t utf8Length(const std::string& s) { return decodeUtf8(s).size(); }

// The cut falls between code points, so a multi-byte character is not split. Text that is short
// enough comes back as it was, without being encoded again.
std::string utf8Prefix(const std::string& s, size_t n) {
    std::u32string cps = decodeUtf8(s);
    if (cps.size() <= n) return s;
    cps.resize(n);
    return encode(cps);
}

// ---- Text -------------------------------------------------------------------

Text* Text::create() {
    auto* t = new Text();
    t->autorelease();
    return t;
}

Text* Text::create(const std::string& text, const std::string& font, float size) {
    auto* t = create();
    t->_font = font;
    // A size of zero or less falls back to 20. The fields are set directly so that setString,
    // coming last, does the only layout.
    t->_fontSize = size > 0 ? size : 20.f;
    t->setString(text);
    return t;
}

float Text::glyphAdvance(char32_t cp, float fontSize) { return cp < 0x80 ? fontSize * 0.5f : fontSize; }

void Text::setString(const std::string& text) {
    _text = text;
    relayout();
}

void Text::setFontSize(float size) {
    // A size that is not positive is ignored, and the old size and layout stay.
    if (size <= 0) return;
    _fontSize = size;
    relayout();
}

void Text::setTextAreaSize(const Size& area) {
    _area = area;
    relayout();
}

// No relayout is needed, because the measured size takes no account of the outline.
void Text::enableOutline(const Color3B& color, float width) {
    _outlineColor = color;
    _outlineWidth = width;
}

// Greedy wrapping over words and single spaces. With font size 20 and width 45, "ab cd" goes like
// this: "ab" takes 20, the space brings the line to 30, and "cd" would make 50. So flush drops the
// space and stores "ab", "cd" opens the second line, and the content size is 45 by 40.
void Text::relayout() {
    _lines.clear();
    const float maxW = _area.width;
    std::u32string all = decodeUtf8(_text);
    std::u32string line;
    float lineW = 0.f, widest = 0.f;
    auto flush = [&]() {
        // Spaces at a wrap point do not count.
        while (!line.empty() && line.back() == U' ') {
            lineW -= glyphAdvance(U' ', _fontSize);
            line.pop_back();
        }
        // Taken after the trim, so trailing spaces do not widen the label.
        widest = std::max(widest, lineW);
        _lines.push_back(encode(line));
        line.clear();
        lineW = 0.f;
    };
    size_t i = 0;
    while (i < all.size()) {
        char32_t c = all[i];
        if (c == U'\n') {
            flush();
            ++i;
            continue;
        }
        // Without a width limit only a newline ends a line.
        if (maxW <= 0.f) {
            line.push_back(c);
            lineW += glyphAdvance(c, _fontSize);
            ++i;
            continue;
        }
        // A word (or one space) at a time.
        size_t j = i;
        float wordW = 0.f;
        if (c == U' ') {
            j = i + 1;
            wordW = glyphAdvance(c, _fontSize);
        } else {
            while (j < all.size() && all[j] != U' ' && all[j] != U'\n') wordW += glyphAdvance(all[j++], _fontSize);
        }
        // A space is accepted even past the edge, since flush trims it if the line ends there. On
        // an empty line after the first it is dropped, so wrapped lines do not start indented,
        // while the first line keeps its leading spaces.
        if (lineW + wordW <= maxW || c == U' ') {
            if (!(c == U' ' && line.empty() && !_lines.empty())) {
                line.append(all, i, j - i);
                lineW += wordW;
            }
            i = j;
            continue;
        }
        // The index stays where it is, so the same word is tried again on an empty line. There it
        // either fits or reaches the loop below.
        if (!line.empty()) {
            flush();
            continue;
        }
        // A word wider than the area: break it where it overflows.
        while (i < j) {
            float g = glyphAdvance(all[i], _fontSize);
            // The check for an empty line puts at least one glyph on each line, even when the area
            // is narrower than a glyph. With font size 20 and width 25, "abc" gives "ab" and then
            // "c"; the tail stays open for the words that follow.
            if (lineW + g > maxW && !line.empty()) flush();
            line.push_back(all[i]);
            lineW += g;
            ++i;
        }
    }
    // A closing newline opens one more, empty line: "a\n" counts as two lines. Empty text is then
    // reset to no lines at all.
    if (!line.empty() || _lines.empty() || (!all.empty() && all.back() == U'\n')) flush();
    if (_text.empty()) {
        _lines.clear();
        widest = 0.f;
    }
    // Each axis is decided separately: a positive area size wins over the measured one, even when
    // the text is smaller or larger.
    float h = _area.height > 0 ? _area.height : float(_lines.size()) * _fontSize;
    float w = maxW > 0 ? maxW : widest;
    setContentSize(Size(w, h));
}

void Text::copySpecialProperties(const Widget* model) {
    auto* m = dynamic_cast<const Text*>(model);
    if (!m) return;
    _font = m->_font;
    _fontSize = m->_fontSize;
    _textColor = m->_textColor;
    _area = m->_area;
    _outlineColor = m->_outlineColor;
    _outlineWidth = m->_outlineWidth;
    // Comes last, so that the layout runs once with the copied font size and area.
    setString(m->_text);
}

// ---- TextBMFont -------------------------------------------------------------

TextBMFont* TextBMFont::create() {
    auto* t = new TextBMFont();
    t->autorelease();
    return t;
}

TextBMFont* TextBMFont::create(const std::string& text, const std::string& fntFile) {
    auto* t = create();
    // Stored without a layout, because setFntFile loads the metrics and then measures this text.
    t->_text = text;
    t->setFntFile(fntFile);
    return t;
}

void TextBMFont::setFntFile(const std::string& fntFile) {
    _fnt = fntFile;
    _metrics = fntFile.empty() ? BitmapFontMetrics::fallback() : BitmapFontCache::getInstance().get(fntFile);
    relayout();
}

void TextBMFont::setString(const std::string& text) {
    _text = text;
    relayout();
}

void TextBMFont::relayout() {
    // Covers a string set before a font file was chosen.
    if (!_metrics) _metrics = BitmapFontMetrics::fallback();
    setContentSize(_metrics->measure(_text));
}

void TextBMFont::copySpecialProperties(const Widget* model) {
    auto* m = dynamic_cast<const TextBMFont*>(model);
    if (!m) return;
    _text = m->_text;
    _fnt = m->_fnt;
    // The metrics object is shared with the model, so the cache is not asked again.
    _metrics = m->_metrics;
    relayout();
}

// ---- TextAtlas --------------------------------------------------------------

TextAtlas* TextAtlas::create() {
    auto* t = new TextAtlas();
    t->autorelease();
    return t;
}

TextAtlas* TextAtlas::create(const std::string& text, const std::string& charMap, float w, float h,
                             const std::string& startChar) {
    auto* t = create();
    t->setProperty(text, charMap, w, h, startChar);
    return t;
}

// Negative cell sizes become 0, and only the first byte of startChar counts, with '0' standing in
// for an empty one. The text is set last because its size depends on the cell.
void TextAtlas::setProperty(const std::string& text, const std::string& charMap, float w, float h,
                            const std::string& startChar) {
    _charMap = charMap;
    _itemW = std::max(0.f, w);
    _itemH = std::max(0.f, h);
    _start = startChar.empty() ? '0' : startChar[0];
    setString(text);
}

void TextAtlas::setString(const std::string& text) {
    _text = text;
    // Three bytes in 14 by 18 cells give 42 by 18; empty text gives 0 by 0.
    setContentSize(Size(_itemW * float(text.size()), text.empty() ? 0.f : _itemH));
}

std::vector<int> TextAtlas::getCellIndexes() const {
    std::vector<int> v;
    for (char c : _text) {
        // Both sides go through unsigned char so that bytes above 0x7F do not turn negative where
        // char is signed. With start '0', '5' gives 5 and '/' gives -1.
        int i = int(static_cast<unsigned char>(c)) - int(static_cast<unsigned char>(_start));
        v.push_back(i >= 0 ? i : -1);
    }
    return v;
}

void TextAtlas::copySpecialProperties(const Widget* model) {
    auto* m = dynamic_cast<const TextAtlas*>(model);
    if (!m) return;
    setProperty(m->_text, m->_charMap, m->_itemW, m->_itemH, std::string(1, m->_start));
}

// ---- TextField --------------------------------------------------------------

TextField* TextField::create() {
    auto* t = new TextField();
    t->autorelease();
    return t;
}

TextField* TextField::create(const std::string& placeholder, const std::string& font, float size) {
    auto* t = create();
    t->_placeholder = placeholder;
    t->_font = font;
    t->_fontSize = size;
    return t;
}

// A tap is what attaches the input method, so the field takes touches from the start.
TextField::TextField() { _touchEnabled = true; }

// The limit applies only when it is enabled and positive. Unlike insertText, this sends no event.
void TextField::setString(const std::string& text) {
    _text = (_maxLengthEnabled && _maxLength > 0) ? utf8Prefix(text, size_t(_maxLength)) : text;
}

std::string TextField::getShownString() const {
    if (!_password) return _text;
    std::string s;
    for (size_t i = 0, n = utf8Length(_text); i < n; ++i) s += "\xE2\x80\xA2";
    return s;
}

void TextField::send(EventType t) {
    if (!_listener) return;
    // The listener may release this field or install another listener. The reference and the
    // copied callback keep both alive until the call returns.
    RefPtr<TextField> keep(this);
    EventCallback cb = _listener;
    cb(this, t);
}

bool TextField::attachWithIME() {
    if (_attached) return false;
    // The state changes before the event, so the listener already sees the field as attached. A
    // repeated call returns false and sends nothing.
    _attached = true;
    send(EventType::ATTACH_WITH_IME);
    return true;
}

bool TextField::detachWithIME() {
    if (!_attached) return false;
    _attached = false;
    send(EventType::DETACH_WITH_IME);
    return true;
}

void TextField::insertText(const std::string& text) {
    if (text.empty()) return;
    std::string next = _text + text;
    // With a limit of 5, "abcd" plus "xyz" is cut to "abcdx" and still counts as an insertion.
    if (_maxLengthEnabled && _maxLength > 0 && utf8Length(next) > size_t(_maxLength)) {
        next = utf8Prefix(next, size_t(_maxLength));
        if (next == _text) return;   // full: nothing inserted
    }
    _text = next;
    send(EventType::INSERT_TEXT);
}

void TextField::deleteBackward() {
    if (_text.empty()) return;
    // Decoding first removes a whole code point rather than its last byte.
    std::u32string cps = decodeUtf8(_text);
    cps.pop_back();
    _text = encode(cps);
    send(EventType::DELETE_BACKWARD);
}

// The listener and the attached state are not copied.
void TextField::copySpecialProperties(const Widget* model) {
    auto* m = dynamic_cast<const TextField*>(model);
    if (!m) return;
    _placeholder = m->_placeholder;
    _font = m->_font;
    _placeholderColor = m->_placeholderColor;
    _textColor = m->_textColor;
    _fontSize = m->_fontSize;
    _maxLength = m->_maxLength;
    _maxLengthEnabled = m->_maxLengthEnabled;
    _password = m->_password;
    _text = m->_text;
}

} // namespace ui
} // namespace engine
