#include "engine/render/Art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {
namespace render {
namespace {

// Taking the bytes as unsigned char gives the same hash whether plain char is signed or not; the
// multiplication wraps at 32 bits by design of the hash.
uint32_t fnv1a(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// h is in degrees and must not be negative; s and v run from 0 to 1. Hue 90 becomes 1.5, so sector
// 1 with f = 0.5: green stays at v while red is halfway down from v to p.
Color3B hsv(float h, float s, float v) {
    h = std::fmod(h, 360.f) / 60.f;
    int i = int(h);
    float f = h - float(i);
    float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    float r, g, b;
    switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    return Color3B(uint8_t(r * 255), uint8_t(g * 255), uint8_t(b * 255));
}

Uint32 argb(uint8_t a, const Color3B& c) { return (Uint32(a) << 24) | (Uint32(c.r) << 16) | (Uint32(c.g) << 8) | c.b; }

Color3B shade(const Color3B& c, float k) {
    // The clamp keeps a brightened channel from wrapping round: 230 * 1.15 is 264.5 and becomes
    // 255.
    auto f = [k](uint8_t v) { return uint8_t(std::max(0.f, std::min(255.f, float(v) * k))); };
    return Color3B(f(c.r), f(c.g), f(c.b));
}

// Blits text centred in the box (x, y, w, h), scaled down to fit.
void blitFitted(SDL_Surface* text, SDL_Surface* dst, int x, int y, int w, int h) {
    if (!text || w <= 0 || h <= 0) return;
    // A 184x24 text in a 92x32 box gives k = 0.5, so it is drawn 92x12 and 10 pixels down; a text
    // that fits keeps its size.
    float k = std::min(1.f, std::min(float(w) / float(text->w), float(h) / float(text->h)));
    int tw = std::max(1, int(text->w * k)), th = std::max(1, int(text->h * k));
    SDL_Rect at{x + (w - tw) / 2, y + (h - th) / 2, tw, th};
    SDL_SetSurfaceBlendMode(text, SDL_BLENDMODE_BLEND);
    if (k >= 1.f) {
        SDL_BlitSurface(text, nullptr, dst, &at);
    } else {
        SDL_BlitScaled(text, nullptr, dst, &at);
    }
}

} // namespace

Color3B placeholderColor(const std::string& file) {
    const uint32_t h = fnv1a(file);
    // Hue from the whole hash; saturation and value vary a little so
    // neighbouring hues still differ.
    float hue = float(h % 360u);
    float sat = 0.45f + float((h >> 9) % 30u) / 100.f;
    float val = 0.55f + float((h >> 17) % 30u) / 100.f;
    return hsv(hue, sat, val);
}

SDL_Surface* makePlaceholderArt(const std::string& file, int w, int h, const PictureLabel* label,
                                const TextSurfaceFn& textFn, bool frame) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    const Color3B base = label ? label->color : placeholderColor(file);
    const Color3B top = shade(base, 1.15f), bottom = shade(base, 0.85f), border = shade(base, 0.5f);
    const float radius = std::min(12.f, std::min(w, h) * 0.18f);
    const float bw = std::min(w, h) >= 12 ? 2.f : 0.f;
    const float ring = std::max(4.f, std::min(w, h) * 0.04f);
    SDL_LockSurface(s);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        const float t = h > 1 ? float(y) / float(h - 1) : 0.f;
        const Color3B fill(uint8_t(top.r + (bottom.r - top.r) * t), uint8_t(top.g + (bottom.g - top.g) * t),
                           uint8_t(top.b + (bottom.b - top.b) * t));
        for (int x = 0; x < w; ++x) {
            // Signed distance to the rounded rectangle (negative inside).
            float qx = std::fabs(x + 0.5f - w * 0.5f) - (w * 0.5f - radius);
            float qy = std::fabs(y + 0.5f - h * 0.5f) - (h * 0.5f - radius);
            float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
            // With w = h = 100 and radius 12, the leftmost pixel of a middle row has qx = 11.5 and
            // d = -0.5: fully covered and border. Two pixels further in, d is -2.5 and the fill
            // starts.
            float d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - radius;
            float cover = std::max(0.f, std::min(1.f, 0.5f - d));
            if (cover <= 0.f || (frame && -d > ring)) {
                row[x] = 0;
                continue;
            }
            const Color3B& c = (-d) < bw ? border : fill;
            row[x] = argb(uint8_t(cover * 255.f), c);
        }
    }
    SDL_UnlockSurface(s);
    if (frame || !textFn || w < 14 || h < 10) return s;
    const float lum = 0.299f * base.r + 0.587f * base.g + 0.114f * base.b;
    const SDL_Color ink = lum > 150.f ? SDL_Color{20, 20, 20, 255} : SDL_Color{255, 255, 255, 255};
    const int pad = int(bw) + 2;
    if (label) {
        // A 200x60 box gives size 30 and an outline of 2 pixels.
        int size = std::max(8, std::min(int(h * 0.5f), int(w * 0.6f)));
        SDL_Surface* t = textFn(label->text, size, true, std::max(1, size / 14), SDL_Color{255, 255, 255, 255});
        blitFitted(t, s, pad, pad, w - 2 * pad, h - 2 * pad);
        if (t) SDL_FreeSurface(t);
        return s;
    }
    const std::string name = pictureBaseName(file);
    int size = std::max(8, std::min(22, int(h * 0.3f)));
    SDL_Surface* t = textFn(name, size, false, 0, ink);
    blitFitted(t, s, pad, pad, w - 2 * pad, h - 2 * pad);
    if (t) SDL_FreeSurface(t);
    return s;
}

} // namespace render
} // namespace engine
