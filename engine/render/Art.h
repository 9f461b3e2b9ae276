#pragma once
// Placeholder art for pictures that are not there: a rounded box in a
// colour made from the file name, with the name (or the game's label)
// written on it. The same name and size give the same pixels every run.
#include "engine/render/Renderer.h"

#include <SDL.h>

#include <functional>
#include <string>

namespace engine {
namespace render {

// Renders a line of text (white or coloured) to a new surface, or null.
using TextSurfaceFn = std::function<SDL_Surface*(const std::string& text, int pxSize, bool bold, int outline,
                                                 SDL_Color color)>;

// A new ARGB surface of w x h pixels (null when SDL cannot make one). A
// frame is a border with a clear middle, so what it frames shows through.
SDL_Surface* makePlaceholderArt(const std::string& file, int w, int h, const PictureLabel* label,
                                const TextSurfaceFn& textFn, bool frame = false);

} // namespace render
} // namespace engine
