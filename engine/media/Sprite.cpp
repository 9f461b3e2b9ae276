#include "engine/media/Sprite.h"

namespace engine {

Sprite::Sprite() { setAnchorPoint(Vec2(0.5f, 0.5f)); }

Sprite* Sprite::create() {
    auto* s = new Sprite();
    s->autorelease();
    return s;
}

Sprite* Sprite::create(const std::string& file) {
    auto* s = create();
    s->setTexture(file);
    return s;
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    auto* s = create();
    s->setTexture(texture);
    return s;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    auto* s = create();
    s->setSpriteFrame(frame);
    return s;
}

void Sprite::setTexture(const std::string& file) {
    if (file.empty()) {
        _frame = nullptr;
        setContentSize(Size());
        return;
    }
    setTexture(TextureCache::getInstance().addImage(file));
}

void Sprite::setTexture(Texture2D* texture) {
    setSpriteFrame(texture ? SpriteFrame::createWithTexture(texture) : nullptr);
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    _frame = frame;
    setContentSize(frame ? frame->getRect().size : Size());
}

std::string Sprite::getFileName() const {
    return getTexture() ? getTexture()->getPath() : std::string();
}

Scale9Sprite* Scale9Sprite::create(const std::string& file) { return create(file, Rect()); }

Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& capInsets) {
    auto* s = new Scale9Sprite();
    s->autorelease();
    if (!file.empty()) s->setTexture(file);
    s->_capInsets = capInsets;
    return s;
}

} // namespace engine
