/*
 * Holds the state of a progress display: the sprite, the shape, the direction and how much is
 * shown. The setters only store values; nothing here draws or changes the sprite.
 */
#pragma once
// Progress display over a sprite. Headless: the settings and percentage.
#include "engine/media/Sprite.h"

namespace engine {

class ProgressTimer : public Node {
public:
    enum class Type { RADIAL, BAR };
    static ProgressTimer* create(Sprite* sprite);

    Sprite* getSprite() const { return _sprite.get(); }
    void setType(Type t) { _type = t; }
    Type getType() const { return _type; }
    void setMidpoint(const Vec2& m) { _midpoint = m; }
    const Vec2& getMidpoint() const { return _midpoint; }
    // Taken as given, components included outside 0..1.
    void setBarChangeRate(const Vec2& r) { _changeRate = r; }
    const Vec2& getBarChangeRate() const { return _changeRate; }
    // Clamped to 0..100.
    void setPercentage(float p);
    float getPercentage() const { return _percentage; }
    void setReverseDirection(bool r) { _reverse = r; }
    bool isReverseDirection() const { return _reverse; }

private:
    // A counted reference keeps the sprite alive while the timer exists. It is not added as a
    // child, and it is null when create was given none.
    RefPtr<Sprite> _sprite;
    Type _type = Type::RADIAL;
    Vec2 _midpoint{0.5f, 0.5f};
    Vec2 _changeRate{1.f, 1.f};
    float _percentage = 0.f;
    bool _reverse = false;
};

} // namespace engine
