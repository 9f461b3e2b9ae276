#pragma once
// Single-line text input over a stretchable background. It is its own
// touch target with its own priority; a tap inside starts editing.
// Headless, text arrives through typeText (what a keyboard would send).
#include "engine/input/TouchDispatcher.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Widget.h"

#include <string>

namespace engine {
namespace ui {

class EditBox;

class EditBoxDelegate {
public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox*) {}
    virtual void editBoxEditingDidEnd(EditBox*) {}
    virtual void editBoxTextChanged(EditBox*, const std::string&) {}
    virtual void editBoxReturn(EditBox*) = 0;
};

class EditBox : public Widget, public TouchDelegate {
public:
    enum class InputMode { ANY, EMAIL_ADDRESS, NUMERIC, PHONE_NUMBER, URL, DECIMAL, SINGLE_LINE };
    enum class InputFlag { PASSWORD, SENSITIVE, INITIAL_CAPS_WORD, INITIAL_CAPS_SENTENCE, INITIAL_CAPS_ALL_CHARACTERS };
    enum class KeyboardReturnType { DEFAULT, DONE, SEND, SEARCH, GO };

    // background may be null (no picture).
    static EditBox* create(const Size& size, Scale9Sprite* background);
    static EditBox* create(const Size& size, const std::string& backgroundFile);
    EditBox();
    ~EditBox() override;

    void setText(const std::string& text);
    const std::string& getText() const { return _text; }
    void setFont(const std::string& name, float size) { _font = name; _fontSize = size; }
    void setFontName(const std::string& name) { _font = name; }
    void setFontSize(float size) { _fontSize = size; }
    const std::string& getFontName() const { return _font; }
    float getFontSize() const { return _fontSize; }
    void setFontColor(const Color3B& c) { _fontColor = c; }
    const Color3B& getFontColor() const { return _fontColor; }
    void setPlaceHolder(const std::string& p) { _placeholder = p; }
    const std::string& getPlaceHolder() const { return _placeholder; }
    void setPlaceholderFont(const std::string& name, float size) { _placeholderFont = name; _placeholderFontSize = size; }
    void setPlaceholderFontColor(const Color3B& c) { _placeholderColor = c; }
    const Color3B& getPlaceholderFontColor() const { return _placeholderColor; }
    // In characters; 0 or less = unlimited. Longer texts are cut.
    void setMaxLength(int n);
    int getMaxLength() const { return _maxLength; }
    void setInputMode(InputMode m) { _inputMode = m; }
    InputMode getInputMode() const { return _inputMode; }
    void setInputFlag(InputFlag f) { _inputFlag = f; }
    InputFlag getInputFlag() const { return _inputFlag; }
    void setReturnType(KeyboardReturnType t) { _returnType = t; }
    KeyboardReturnType getReturnType() const { return _returnType; }
    void setDelegate(EditBoxDelegate* d) { _delegate = d; }
    EditBoxDelegate* getDelegate() const { return _delegate; }
    Scale9Sprite* getBackgroundSprite() const { return _background.get(); }
    // What the box shows: bullets for a password, the placeholder when empty.
    std::string getShownText() const;

    // Touch target priority (registered while running). The default, -128,
    // puts the box ahead of the pop-up it sits in; it claims only taps on itself.
    static constexpr int kDefaultTouchPriority = -128;
    void setTouchPriority(int priority);
    int getTouchPriority() const { return _priority; }

    // Editing, as a keyboard would drive it.
    void openKeyboard();
    bool isEditing() const { return _editing; }
    // Replaces the text (cut to the max length), reports the change, then
    // return and end of editing.
    void typeText(const std::string& text);
    void closeKeyboard();

    bool handlesOwnTouches() const override { return true; }
    std::string getDescription() const override { return "EditBox"; }

    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    using Widget::onTouchBegan;
    using Widget::onTouchEnded;

protected:
    Widget* createCloneInstance() const override { return EditBox::create(getContentSize(), nullptr); }
    void copySpecialProperties(const Widget* model) override;
    bool clonesChild(const Node* child) const override { return child != _background.get(); }
    bool touchable(const Vec2& world) const;

    std::string _text, _font, _placeholder, _placeholderFont;
    float _fontSize = 20.f, _placeholderFontSize = 20.f;
    Color3B _fontColor, _placeholderColor{196, 196, 196};
    int _maxLength = 0;
    InputMode _inputMode = InputMode::SINGLE_LINE;
    InputFlag _inputFlag = InputFlag::INITIAL_CAPS_ALL_CHARACTERS;
    KeyboardReturnType _returnType = KeyboardReturnType::DEFAULT;
    EditBoxDelegate* _delegate = nullptr;
    RefPtr<Scale9Sprite> _background;
    int _priority = kDefaultTouchPriority;
    bool _registered = false;
    bool _editing = false;
};

} // namespace ui
} // namespace engine
