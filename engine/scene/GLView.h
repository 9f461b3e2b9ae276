#pragma once
// The view the director draws into. Headless: it only knows the frame size
// and the design resolution that maps design points onto it.
#include "engine/base/Ref.h"
#include "engine/base/Types.h"

#include <string>

namespace engine {

enum class ResolutionPolicy {
    NO_BORDER,   // fill the frame, keep the aspect ratio, crop what sticks out
    SHOW_ALL,    // whole design area visible, keep the aspect ratio
    EXACT_FIT,   // stretch to the frame
};

class GLView : public Ref {
public:
    static GLView* create(const std::string& name = "Tidemarrow");   // autoreleased
    static GLView* createWithFrameSize(const Size& frameSize, const std::string& name = "Tidemarrow");

    const std::string& getName() const { return _name; }
    void setFrameSize(const Size& size);
    const Size& getFrameSize() const { return _frameSize; }

    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    bool hasDesignResolution() const { return _hasDesign; }
    // Frame size until a design resolution is set.
    Size getDesignResolutionSize() const;
    ResolutionPolicy getResolutionPolicy() const { return _policy; }
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }

    // Design point of a frame pixel (y up, origin bottom-left).
    Vec2 frameToDesign(const Vec2& framePoint) const;

private:
    explicit GLView(const std::string& name) : _name(name) {}
    void updateScale();

    std::string _name;
    Size _frameSize;
    Size _designSize;
    bool _hasDesign = false;
    ResolutionPolicy _policy = ResolutionPolicy::NO_BORDER;
    float _scaleX = 1.f;
    float _scaleY = 1.f;
};

} // namespace engine
