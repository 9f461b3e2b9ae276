#pragma once
// Draws a scene graph into pixels with SDL2's software renderer: on an
// off-screen surface (pictures, no display needed) or on a window's surface.
// One code path for both. Nothing here touches SDL until a renderer is made.
#include "engine/base/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SDL_Surface;

namespace engine {
class Node;
namespace render {

// What a missing picture shows instead of its base name (reel icons).
struct PictureLabel {
    std::string text;
    Color3B color;
};
// Answers true and fills the label for pictures the game knows.
using PictureLabelHook = std::function<bool(const std::string& file, PictureLabel& label)>;

// The colour placeholder art of a file name gets: the same name gives the
// same colour on every run.
Color3B placeholderColor(const std::string& file);
// "ui/gameMain/machine_1.png" -> "machine_1".
std::string pictureBaseName(const std::string& file);
// The TrueType font found on this machine ("" when none): $TIDEMARROW_FONT,
// else the Debian DejaVu fonts.
std::string findFontFile(bool bold = false);

// Writes a PNG of width x height pixels, rows from the top (rgba.size() must
// be width * height).
bool writePng(const std::string& path, int width, int height, const std::vector<Color4B>& rgba);

class Renderer {
public:
    // An off-screen picture of width x height pixels; null (and logged) when
    // SDL cannot make one.
    static std::unique_ptr<Renderer> createOffscreen(int width, int height);
    // Draws onto a surface owned by someone else (a window's).
    static std::unique_ptr<Renderer> createForSurface(SDL_Surface* surface);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    int width() const;
    int height() const;

    void setPictureLabelHook(PictureLabelHook hook);
    void setClearColor(const Color3B& c);

    // Clears, then draws root and its visible subtree in scene order. Design
    // points map to pixels through the director's view (its frame scaled to
    // this picture's size); with no view, one point is one pixel.
    void draw(Node* root);

    // Pixel at (x, y), y counted from the top of the picture.
    Color4B pixel(int x, int y) const;
    // Pixel under a design point.
    Color4B pixelAtDesign(const Vec2& designPoint) const;
    // Pixel position of a design point (y from the top).
    Vec2 designToPixel(const Vec2& designPoint) const;
    bool savePng(const std::string& path) const;

    // Drops cached pictures and texts (after content changed on disk).
    void clearCaches();

    struct Impl;

private:
    explicit Renderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

} // namespace render
} // namespace engine
