/*
 * Small value types with public fields for points, sizes, rectangles, colours and affine
 * transforms. Rect combines a Vec2 and a Size and computes its edges on request instead of storing
 * them. AffineTransform maps a Vec2, and transforms can be chained with concat() or undone with
 * inverse(). The == operators compare exactly, so computed points are better compared with
 * Vec2::fuzzyEquals().
 */
#pragma once
// Geometry and colour value types shared by the whole engine.
#include <cmath>
#include <cstdint>

namespace engine {

struct Vec2 {
    float x = 0.f;
    float y = 0.f;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
    Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2 operator-() const { return {-x, -y}; }
    Vec2& operator+=(const Vec2& o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(const Vec2& o) { x -= o.x; y -= o.y; return *this; }
    bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vec2& o) const { return !(*this == o); }
    float length() const { return std::sqrt(x * x + y * y); }
    float distance(const Vec2& o) const { return (*this - o).length(); }
    bool fuzzyEquals(const Vec2& o, float eps = 1e-3f) const {
        // The tolerance applies to each axis separately, so it describes a square, not a circle:
        // with eps 0.001, an offset of (0.0009, 0.0009) counts as equal although its length is
        // about 0.00127.
        return std::fabs(x - o.x) <= eps && std::fabs(y - o.y) <= eps;
    }
};

struct Size {
    float width = 0.f;
    float height = 0.f;
    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    bool operator!=(const Size& o) const { return !(*this == o); }
    Size operator*(float s) const { return {width * s, height * s}; }
};

struct Rect {
    Vec2 origin;
    Size size;
    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}
    // origin is the minimum corner only while the size is not negative. With width -5 the maximum
    // x lies below the minimum, and containsPoint() accepts nothing.
    float getMinX() const { return origin.x; }
    float getMaxX() const { return origin.x + size.width; }
    float getMidX() const { return origin.x + size.width * 0.5f; }
    float getMinY() const { return origin.y; }
    float getMaxY() const { return origin.y + size.height; }
    float getMidY() const { return origin.y + size.height * 0.5f; }
    // Edges included, as a tap on the border counts.
    bool containsPoint(const Vec2& p) const {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    bool intersectsRect(const Rect& r) const {
        // Tests for a gap on either axis and negates it. Shared edges count as touching: x ranges
        // 0..10 and 10..20 intersect, since 10 < 10 is false.
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() ||
                 getMaxY() < r.getMinY() || r.getMaxY() < getMinY());
    }
    bool operator==(const Rect& o) const { return origin == o.origin && size == o.size; }
};

struct Color3B {
    uint8_t r = 255, g = 255, b = 255;
    constexpr Color3B() = default;
    constexpr Color3B(uint8_t r_, uint8_t g_, uint8_t b_) : r(r_), g(g_), b(b_) {}
    bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Color3B& o) const { return !(*this == o); }
    static constexpr Color3B white() { return {255, 255, 255}; }
    static constexpr Color3B black() { return {0, 0, 0}; }
};

struct Color4B {
    // The default is opaque white.
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr Color4B() = default;
    constexpr Color4B(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// 2-D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
    // The defaults form the identity, which is why identity() can return {}.
    float a = 1.f, b = 0.f, c = 0.f, d = 1.f, tx = 0.f, ty = 0.f;

    static AffineTransform identity() { return {}; }
    Vec2 apply(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // this applied after t
    AffineTransform concat(const AffineTransform& t) const {
        // With this = scale by 2 and t = move by (3, 0), r gets a = 2 and tx = 2*3 = 6. The point
        // (1, 0) then maps to x = 2*1 + 6 = 8, the same as moving to 4 first and doubling after.
        AffineTransform r;
        r.a = a * t.a + c * t.b;
        r.b = b * t.a + d * t.b;
        r.c = a * t.c + c * t.d;
        r.d = b * t.c + d * t.d;
        r.tx = a * t.tx + c * t.ty + tx;
        r.ty = b * t.tx + d * t.ty + ty;
        return r;
    }
    // A scale of zero (pop-in start) has no inverse; the result then maps
    // everything to the origin, which hits nothing.
    AffineTransform inverse() const {
        float det = a * d - b * c;
        // Only an exact zero is caught here; a tiny determinant still goes through the division
        // below.
        if (det == 0.f) {
            AffineTransform z;
            z.a = z.b = z.c = z.d = 0.f;
            // A NaN translation makes both coordinates from apply() NaN, and the comparisons in
            // Rect::containsPoint() are then false even for a rectangle that includes (0, 0).
            z.tx = z.ty = NAN;
            return z;
        }
        float inv = 1.f / det;
        AffineTransform r;
        r.a = d * inv;
        r.b = -b * inv;
        r.c = -c * inv;
        r.d = a * inv;
        // The translation is undone after the linear part, so it is the negated offset passed
        // through the inverse matrix. For scale 2 and tx = 6: det = 4, a = 0.5, tx = -12 * 0.25 =
        // -3, which takes 8 back to 1.
        r.tx = (c * ty - d * tx) * inv;
        r.ty = (b * tx - a * ty) * inv;
        return r;
    }
};

} // namespace engine
