/*
 * Creates sprites, gives them their picture and copies them. Files and textures both end up in
 * setSpriteFrame, which also sets the content size. Cloning takes the frame first, then the node
 * properties, then the child sprites.
 */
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
    // A bare texture is wrapped in a frame, so the sprite only has to keep a frame; null clears
    // the picture.
    setSpriteFrame(texture ? SpriteFrame::createWithTexture(texture) : nullptr);
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    _frame = frame;
    // Each frame change overwrites the content size, so a custom size must be set afterwards.
    setContentSize(frame ? frame->getRect().size : Size());
}

std::string Sprite::getFileName() const {
    return getTexture() ? getTexture()->getPath() : std::string();
}

// Copies the node's own settings only. Parent, children and scheduled updates are left to the
// caller.
void copyNodeProperties(Node* dst, const Node* src) {
    dst->setName(src->getName());
    dst->setTag(src->getTag());
    dst->setUserData(src->getUserData());
    dst->setAnchorPoint(src->getAnchorPoint());
    dst->setIgnoreAnchorPointForPosition(src->isIgnoreAnchorPointForPosition());
    dst->setContentSize(src->getContentSize());
    dst->setPosition(src->getPosition());
    dst->setScaleX(src->getScaleX());
    dst->setScaleY(src->getScaleY());
    dst->setRotation(src->getRotation());
    dst->setLocalZOrder(src->getLocalZOrder());
    dst->setVisible(src->isVisible());
    dst->setOpacity(src->getOpacity());
    dst->setColor(src->getColor());
}

namespace {
void copySpriteInto(Sprite* dst, const Sprite* src) {
    // Must come before copyNodeProperties: setting the frame resets the size, and the copy then
    // restores the source's own. A 40x40 frame stretched to 200x40 would otherwise come out as
    // 40x40.
    dst->setSpriteFrame(src->getSpriteFrame());
    copyNodeProperties(dst, src);
    dst->setFlippedX(src->isFlippedX());
    dst->setFlippedY(src->isFlippedY());
    dst->setGLProgram(src->getGLProgram());
    // Only children that are sprites are cloned, each with its own child sprites; other nodes are
    // left out of the copy.
    for (Node* c : src->getChildren())
        if (auto* s = dynamic_cast<Sprite*>(c)) dst->addChild(s->clone(), s->getLocalZOrder(), s->getTag());
}
} // namespace

Sprite* Sprite::clone() const {
    auto* s = create();
    copySpriteInto(s, this);
    return s;
}

Sprite* Scale9Sprite::clone() const {
    // The cap insets go in here because copySpriteInto knows only the plain sprite state. The
    // picture follows with the frame, so no file is named.
    auto* s = Scale9Sprite::create(std::string(), _capInsets);
    copySpriteInto(s, this);
    return s;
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
