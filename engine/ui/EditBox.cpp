/*
 * Runs a text box that registers with the touch dispatcher while it is on stage and turns a tap
 * into an editing session reported to a delegate. onEnter and onExit pair the registration, and
 * _registered lets the priority setter and the destructor know whether there is one to undo.
 * openKeyboard and closeKeyboard bracket a session through _editing, and typeText plays a whole
 * session in one call. New text goes through setText, which applies the length limit.
 */
#include "engine/ui/EditBox.h"

#include "engine/ui/Text.h"

namespace engine {
namespace ui {

EditBox* EditBox::create(const Size& size, Scale9Sprite* background) {
    auto* e = new EditBox();
    e->autorelease();
    e->setContentSize(size);
    if (background) {
        e->_background = background;
        background->setPreferredSize(size);
        background->setAnchorPoint(Vec2(0.f, 0.f));
        background->setPosition(0.f, 0.f);
        // Node's version is named outright to bypass the widget-level addChild. The z order of -1
        // puts the picture behind children at 0.
        e->Node::addChild(background, -1, -1);
    }
    return e;
}

EditBox* EditBox::create(const Size& size, const std::string& backgroundFile) {
    // An empty name means no picture. The conditional has pointer type, so this picks the other
    // overload and does not recurse.
    return create(size, backgroundFile.empty() ? nullptr : Scale9Sprite::create(backgroundFile));
}

EditBox::EditBox() { _touchEnabled = true; }

EditBox::~EditBox() {
    if (_registered) TouchDispatcher::getInstance().removeDelegate(this);
}

void EditBox::setText(const std::string& text) {
    // The limit counts characters, not bytes: with a limit of 3, "héllo" becomes "hél", which is 4
    // bytes. The test for a positive limit also keeps negative values out of the size_t cast.
    _text = _maxLength > 0 ? utf8Prefix(text, size_t(_maxLength)) : text;
}

void EditBox::setMaxLength(int n) {
    _maxLength = n;
    // Cuts the text already held to the new limit. Raising the limit later does not bring cut
    // characters back.
    setText(_text);
}

std::string EditBox::getShownText() const {
    // Tested before the password flag, so a placeholder stays readable in a password box.
    if (_text.empty()) return _placeholder;
    if (_inputFlag != InputFlag::PASSWORD) return _text;
    std::string s;
    for (size_t i = 0, n = utf8Length(_text); i < n; ++i) s += "\xE2\x80\xA2";
    return s;
}

void EditBox::setTouchPriority(int priority) {
    _priority = priority;
    // A registration carries the priority it was made with, so it is renewed here. Off stage the
    // value just waits for onEnter.
    if (_registered) {
        TouchDispatcher::getInstance().removeDelegate(this);
        TouchDispatcher::getInstance().addTargetedDelegate(this, _priority, true);
    }
}

void EditBox::onEnter() {
    Widget::onEnter();
    if (!_registered) {
        TouchDispatcher::getInstance().addTargetedDelegate(this, _priority, true);
        _registered = true;
    }
}

void EditBox::onExit() {
    Widget::onExit();
    if (_registered) {
        TouchDispatcher::getInstance().removeDelegate(this);
        _registered = false;
    }
    _editing = false;
}

bool EditBox::touchable(const Vec2& world) const {
    // The clipping test rejects taps on a part of the box that a surrounding container hides. Both
    // touch begin and touch end ask this, so a finger that slides off before lifting opens
    // nothing.
    return canTakeTouch() && hitTest(world) && isClippingParentContainsPoint(world);
}

bool EditBox::onTouchBegan(Touch* touch) { return touch && touchable(touch->location); }

void EditBox::onTouchEnded(Touch* touch) {
    if (touch && touchable(touch->location)) openKeyboard();
}

void EditBox::openKeyboard() {
    if (_editing) return;
    // Set before the callback, so a delegate that calls openKeyboard again returns at once.
    _editing = true;
    RefPtr<EditBox> keep(this);
    if (_delegate) _delegate->editBoxEditingDidBegin(this);
}

void EditBox::closeKeyboard() {
    if (!_editing) return;
    _editing = false;
    RefPtr<EditBox> keep(this);
    if (_delegate) _delegate->editBoxEditingDidEnd(this);
}

void EditBox::typeText(const std::string& text) {
    // The callbacks may drop the last outside reference to the box; this one keeps it alive until
    // closeKeyboard is done.
    RefPtr<EditBox> keep(this);
    openKeyboard();
    setText(text);
    if (_delegate) {
        _delegate->editBoxTextChanged(this, _text);
        _delegate->editBoxReturn(this);
    }
    closeKeyboard();
}

void EditBox::copySpecialProperties(const Widget* model) {
    auto* m = dynamic_cast<const EditBox*>(model);
    if (!m) return;
    _font = m->_font;
    _placeholder = m->_placeholder;
    _placeholderFont = m->_placeholderFont;
    _fontSize = m->_fontSize;
    _placeholderFontSize = m->_placeholderFontSize;
    _fontColor = m->_fontColor;
    _placeholderColor = m->_placeholderColor;
    _maxLength = m->_maxLength;
    _inputMode = m->_inputMode;
    _inputFlag = m->_inputFlag;
    _returnType = m->_returnType;
    _priority = m->_priority;
    _text = m->_text;
    // The background is not cloned as a child (see clonesChild), so the copy builds its own
    // sprite. The second test stops a repeated copy from stacking another picture.
    if (m->_background && !_background) {
        auto* bg = Scale9Sprite::create(m->_background->getFileName(), m->_background->getCapInsets());
        _background = bg;
        bg->setPreferredSize(m->getContentSize());
        bg->setAnchorPoint(Vec2(0.f, 0.f));
        Node::addChild(bg, -1, -1);
    }
}

} // namespace ui
} // namespace engine
