#include "engine/scene/GLView.h"

#include <algorithm>
#include <cmath>

namespace engine {

GLView* GLView::create(const std::string& name) {
    auto* v = new GLView(name);
    v->autorelease();
    return v;
}

GLView* GLView::createWithFrameSize(const Size& frameSize, const std::string& name) {
    GLView* v = create(name);
    v->setFrameSize(frameSize);
    return v;
}

void GLView::setFrameSize(const Size& size) {
    _frameSize = size;
    updateScale();
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (width <= 0.f || height <= 0.f) return;
    _designSize = Size(width, height);
    _policy = policy;
    _hasDesign = true;
    updateScale();
}

Size GLView::getDesignResolutionSize() const { return _hasDesign ? _designSize : _frameSize; }

void GLView::updateScale() {
    _scaleX = _scaleY = 1.f;
    if (!_hasDesign || _frameSize.width <= 0.f || _frameSize.height <= 0.f) return;
    _scaleX = _frameSize.width / _designSize.width;
    _scaleY = _frameSize.height / _designSize.height;
    if (_policy == ResolutionPolicy::NO_BORDER) {
        _scaleX = _scaleY = std::max(_scaleX, _scaleY);
    } else if (_policy == ResolutionPolicy::SHOW_ALL) {
        _scaleX = _scaleY = std::min(_scaleX, _scaleY);
    }
}

Size GLView::getVisibleSize() const {
    if (!_hasDesign) return _frameSize;
    if (_policy != ResolutionPolicy::NO_BORDER) return _designSize;
    Size s(_frameSize.width / _scaleX, _frameSize.height / _scaleY);
    // A design size made from the frame's own aspect ratio differs from it
    // only by the rounding of whole design points; such a sliver is not a
    // crop, and treating it as one would shift every layout by a fraction.
    if (std::fabs(s.width - _designSize.width) < 1.f) s.width = _designSize.width;
    if (std::fabs(s.height - _designSize.height) < 1.f) s.height = _designSize.height;
    return s;
}

Vec2 GLView::getVisibleOrigin() const {
    if (!_hasDesign || _policy != ResolutionPolicy::NO_BORDER) return Vec2(0.f, 0.f);
    Size v = getVisibleSize();
    return Vec2((_designSize.width - v.width) * 0.5f, (_designSize.height - v.height) * 0.5f);
}

Vec2 GLView::frameToDesign(const Vec2& p) const {
    if (!_hasDesign) return p;
    // The scaled design area is centred on the frame.
    const float offX = (_frameSize.width - _designSize.width * _scaleX) * 0.5f;
    const float offY = (_frameSize.height - _designSize.height * _scaleY) * 0.5f;
    return Vec2((p.x - offX) / _scaleX, (p.y - offY) / _scaleY);
}

} // namespace engine
