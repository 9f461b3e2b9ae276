#pragma once
// Text widgets: system-font text, bitmap-font labels, digit-atlas labels and
// text fields. Their children are placed from the anchor point.
#include "engine/ui/Widget.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class BitmapFontMetrics;
namespace ui {

// System and TTF text, measured headless: an ASCII glyph advances half
// the font size, any other a whole one; a line is one font size high.
class Text : public Widget {
public:
    static Text* create();
    static Text* create(const std::string& text, const std::string& font, float size);

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    void setFontName(const std::string& font) { _font = font; }
    const std::string& getFontName() const { return _font; }
    void setFontSize(float size);
    float getFontSize() const { return _fontSize; }
    void setTextColor(const Color3B& c) { _textColor = c; }
    const Color3B& getTextColor() const { return _textColor; }
    // Width > 0 wraps at that width; height 0 = as high as the text needs.
    void setTextAreaSize(const Size& area);
    const Size& getTextAreaSize() const { return _area; }
    void enableOutline(const Color3B& color, float width);
    void disableOutline() { _outlineWidth = 0; }
    bool isOutlineEnabled() const { return _outlineWidth > 0; }
    const Color3B& getOutlineColor() const { return _outlineColor; }
    float getOutlineWidth() const { return _outlineWidth; }
    // The lines as wrapped for the area.
    const std::vector<std::string>& getLines() const { return _lines; }
    std::string getDescription() const override { return "Text"; }

    static float glyphAdvance(char32_t cp, float fontSize);

protected:
    Vec2 childOriginOffset() const override { return anchorOrigin(); }
    Widget* createCloneInstance() const override { return Text::create(); }
    void copySpecialProperties(const Widget* model) override;
    void relayout();

    std::string _text, _font;
    float _fontSize = 20.f;
    Color3B _textColor;
    Size _area;
    Color3B _outlineColor;
    float _outlineWidth = 0.f;
    std::vector<std::string> _lines;
};

class TextBMFont : public Widget {
public:
    static TextBMFont* create();
    static TextBMFont* create(const std::string& text, const std::string& fntFile);

    void setFntFile(const std::string& fntFile);
    const std::string& getFntFile() const { return _fnt; }
    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    std::string getDescription() const override { return "TextBMFont"; }

protected:
    Vec2 childOriginOffset() const override { return anchorOrigin(); }
    Widget* createCloneInstance() const override { return TextBMFont::create(); }
    void copySpecialProperties(const Widget* model) override;
    void relayout();

    std::string _text, _fnt;
    std::shared_ptr<const BitmapFontMetrics> _metrics;
};

// Fixed cells cut from a character map, starting at startChar.
class TextAtlas : public Widget {
public:
    static TextAtlas* create();
    static TextAtlas* create(const std::string& text, const std::string& charMap, float itemWidth,
                             float itemHeight, const std::string& startChar);

    void setProperty(const std::string& text, const std::string& charMap, float itemWidth, float itemHeight,
                     const std::string& startChar);
    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    const std::string& getCharMap() const { return _charMap; }
    Size getCellSize() const { return Size(_itemW, _itemH); }
    char getStartChar() const { return _start; }
    // Index of each character in the map (-1 outside the map).
    std::vector<int> getCellIndexes() const;
    std::string getDescription() const override { return "TextAtlas"; }

protected:
    Vec2 childOriginOffset() const override { return anchorOrigin(); }
    Widget* createCloneInstance() const override { return TextAtlas::create(); }
    void copySpecialProperties(const Widget* model) override;

    std::string _text, _charMap;
    float _itemW = 0, _itemH = 0;
    char _start = '0';
};

// Text input without a native box; an input method attaches on a tap.
class TextField : public Widget {
public:
    enum class EventType { ATTACH_WITH_IME, DETACH_WITH_IME, INSERT_TEXT, DELETE_BACKWARD };
    using EventCallback = std::function<void(Ref* sender, EventType type)>;

    static TextField* create();
    static TextField* create(const std::string& placeholder, const std::string& font, float size);
    TextField();

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    void setPlaceHolder(const std::string& p) { _placeholder = p; }
    const std::string& getPlaceHolder() const { return _placeholder; }
    void setPlaceHolderColor(const Color3B& c) { _placeholderColor = c; }
    const Color3B& getPlaceHolderColor() const { return _placeholderColor; }
    void setFontName(const std::string& f) { _font = f; }
    void setFontSize(float s) { _fontSize = s; }
    float getFontSize() const { return _fontSize; }
    void setTextColor(const Color3B& c) { _textColor = c; }
    // 0 = unlimited; counted in characters.
    void setMaxLengthEnabled(bool on) { _maxLengthEnabled = on; }
    void setMaxLength(int n) { _maxLength = n; _maxLengthEnabled = n > 0; }
    int getMaxLength() const { return _maxLength; }
    void setPasswordEnabled(bool on) { _password = on; }
    bool isPasswordEnabled() const { return _password; }
    // What is shown: bullets for a password, else the text.
    std::string getShownString() const;

    void addEventListener(EventCallback cb) { _listener = std::move(cb); }
    bool attachWithIME();
    bool detachWithIME();
    bool isAttachedWithIME() const { return _attached; }
    // Input-method events (tests type through these).
    void insertText(const std::string& text);
    void deleteBackward();
    std::string getDescription() const override { return "TextField"; }

protected:
    Vec2 childOriginOffset() const override { return anchorOrigin(); }
    void releaseUpEvent() override { attachWithIME(); }
    Widget* createCloneInstance() const override { return TextField::create(); }
    void copySpecialProperties(const Widget* model) override;
    void send(EventType t);

    std::string _text, _placeholder, _font;
    Color3B _placeholderColor{127, 127, 127}, _textColor;
    float _fontSize = 20.f;
    int _maxLength = 0;
    bool _maxLengthEnabled = false;
    bool _password = false;
    bool _attached = false;
    EventCallback _listener;
};

// Cuts a UTF-8 text to at most n code points.
std::string utf8Prefix(const std::string& s, size_t n);
size_t utf8Length(const std::string& s);

} // namespace ui
} // namespace engine
