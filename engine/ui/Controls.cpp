/*
 * Implements the image, button, check box and loading bar widgets as sets of picture file names
 * plus a little state. Loading a main picture also sizes the widget through pictureSize(), while
 * the pictures for other states are only remembered by name. The copySpecialProperties() methods
 * take over each type's own fields directly, without loading anything or changing the content
 * size.
 */
#include "engine/ui/Controls.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace ui {
namespace {

// Size for a widget showing file: the picture's, except that a missing
// picture keeps a size given before.
Size pictureSize(const std::string& file, const Size& current, Texture2D** out = nullptr) {
    Texture2D* t = TextureCache::getInstance().addImage(file);
    if (out) *out = t;
    // A widget of 120 x 40 stays that size when its picture is missing; one with a zero width or
    // height takes the placeholder's size.
    if (t->isPlaceholder() && current.width > 0 && current.height > 0) return current;
    return t->getContentSize();
}

} // namespace

ImageView* ImageView::create() {
    auto* w = new ImageView();
    w->autorelease();
    return w;
}

ImageView* ImageView::create(const std::string& file) {
    auto* w = create();
    w->loadTexture(file);
    return w;
}

void ImageView::loadTexture(const std::string& file) {
    _file = file;
    if (file.empty()) {
        // An empty name drops the picture but leaves the content size alone.
        _texture = nullptr;
        return;
    }
    Texture2D* t = nullptr;
    Size s = pictureSize(file, getContentSize(), &t);
    _texture = t;
    // A scale-9 image that already has a size is stretched to it, so the flag and the size must be
    // set before loading to have this effect.
    bool keep = _scale9 && getContentSize().width > 0 && getContentSize().height > 0;
    if (!keep) setContentSize(s);
}

void ImageView::copySpecialProperties(const Widget* model) {
    // The cast yields null for a null model or another widget type, and then nothing is copied.
    auto* m = dynamic_cast<const ImageView*>(model);
    if (!m) return;
    _scale9 = m->_scale9;
    _capInsets = m->_capInsets;
    _file = m->_file;
    _texture = m->_texture;
}

Button* Button::create() {
    auto* b = new Button();
    b->autorelease();
    return b;
}

Button* Button::create(const std::string& normal, const std::string& pressed, const std::string& disabled) {
    auto* b = create();
    b->loadTextures(normal, pressed, disabled);
    return b;
}

Button::Button() { _touchEnabled = true; }

void Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled) {
    // Only the normal picture sets the button's size; differently sized pressed or disabled
    // pictures do not alter it.
    loadTextureNormal(normal);
    _pressed = pressed;
    _disabled = disabled;
}

void Button::loadTextureNormal(const std::string& file) {
    _normal = file;
    if (file.empty()) return;
    Size s = pictureSize(file, getContentSize());
    bool keep = _scale9 && getContentSize().width > 0 && getContentSize().height > 0;
    if (!keep) setContentSize(s);
}

Button::State Button::getState() const {
    // Disabled wins over pressed: a highlighted button that is not enabled or not bright still
    // reports DISABLED.
    if (!_enabled || !_bright) return State::DISABLED;
    return _highlighted ? State::PRESSED : State::NORMAL;
}

const std::string& Button::getShownFile() const {
    switch (getState()) {
    // A state without its own picture falls back to the normal one, so the result is empty only
    // when the normal name is. The reference points into the button and changes with the next
    // load.
    case State::PRESSED: return _pressed.empty() ? _normal : _pressed;
    case State::DISABLED: return _disabled.empty() ? _normal : _disabled;
    default: return _normal;
    }
}

void Button::copySpecialProperties(const Widget* model) {
    auto* m = dynamic_cast<const Button*>(model);
    if (!m) return;
    _normal = m->_normal;
    _pressed = m->_pressed;
    _disabled = m->_disabled;
    _title = m->_title;
    _scale9 = m->_scale9;
    _zoomOnPress = m->_zoomOnPress;
    _capInsets = m->_capInsets;
}

CheckBox* CheckBox::create() {
    auto* c = new CheckBox();
    c->autorelease();
    return c;
}

CheckBox* CheckBox::create(const std::string& background, const std::string& cross) {
    auto* c = create();
    // The empty names stand for the selected background and the two disabled pictures, which this
    // short form leaves unset.
    c->loadTextures(background, "", cross, "", "");
    return c;
}

CheckBox::CheckBox() { _touchEnabled = true; }

void CheckBox::loadTextures(const std::string& bg, const std::string& bgSel, const std::string& cross,
                            const std::string& bgDis, const std::string& crossDis) {
    loadTextureBackGround(bg);
    _backgroundSelected = bgSel;
    _cross = cross;
    _backgroundDisabled = bgDis;
    _crossDisabled = crossDis;
}

void CheckBox::loadTextureBackGround(const std::string& f) {
    _background = f;
    if (!f.empty()) setContentSize(pictureSize(f, getContentSize()));
}

void CheckBox::releaseUpEvent() {
    // The listener may drop the last other reference to this check box, so one is held until the
    // method ends.
    RefPtr<CheckBox> keep(this);
    _selected = !_selected;
    if (_eventListener) {
        // Called through a copy, so a listener that replaces or clears itself does not destroy the
        // function being run. The state is flipped first: an unselected box already reads as
        // selected when SELECTED arrives.
        EventCallback cb = _eventListener;
        cb(this, _selected ? EventType::SELECTED : EventType::UNSELECTED);
    }
}

void CheckBox::copySpecialProperties(const Widget* model) {
    auto* m = dynamic_cast<const CheckBox*>(model);
    if (!m) return;
    _background = m->_background;
    _backgroundSelected = m->_backgroundSelected;
    _cross = m->_cross;
    _backgroundDisabled = m->_backgroundDisabled;
    _crossDisabled = m->_crossDisabled;
    // Set directly, so copying a selected model does not call the listener.
    _selected = m->_selected;
}

LoadingBar* LoadingBar::create() {
    auto* l = new LoadingBar();
    l->autorelease();
    return l;
}

LoadingBar* LoadingBar::create(const std::string& texture, float percent) {
    auto* l = create();
    l->loadTexture(texture);
    l->setPercent(percent);
    return l;
}

void LoadingBar::loadTexture(const std::string& file) {
    _file = file;
    if (!file.empty()) setContentSize(pictureSize(file, getContentSize()));
}

void LoadingBar::setPercent(float p) {
    // NaN becomes 0 and the rest is clamped to 0..100: 130 gives 100 and -5 gives 0.
    if (std::isnan(p)) p = 0.f;
    _percent = std::min(100.f, std::max(0.f, p));
}

void LoadingBar::copySpecialProperties(const Widget* model) {
    auto* m = dynamic_cast<const LoadingBar*>(model);
    if (!m) return;
    _file = m->_file;
    _percent = m->_percent;
    _direction = m->_direction;
}

} // namespace ui
} // namespace engine
