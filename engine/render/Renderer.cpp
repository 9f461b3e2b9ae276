#include "engine/render/Renderer.h"

#include "engine/base/Log.h"
#include "engine/media/Armature.h"
#include "engine/media/Clipping.h"
#include "engine/media/Content.h"
#include "engine/media/DrawNode.h"
#include "engine/media/Particle.h"
#include "engine/media/ProgressTimer.h"
#include "engine/media/Skeleton.h"
#include "engine/media/Sprite.h"
#include "engine/render/Art.h"
#include "engine/render/Bmfont.h"
#include "engine/scene/Director.h"
#include "engine/scene/GLView.h"
#include "engine/ui/Controls.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <vector>

namespace engine {
namespace render {
namespace {

// Passing a limit empties that whole cache; entries are not aged one by one. The test is made
// before a new entry is added, so the text cache can hold one line more than this number.
constexpr size_t kTextCacheLimit = 4000;
constexpr size_t kArtCacheLimit = 1500;
constexpr size_t kArtPixelLimit = size_t(64) << 20;   // 64 M pixels of stand-ins (256 MB with their surfaces)

SDL_Color sdl(const Color3B& c, uint8_t a) { return SDL_Color{c.r, c.g, c.b, a}; }

Color3B mul(const Color3B& a, const Color3B& b) {
    // The products are computed as int, so they do not overflow a byte. 255 leaves a channel as it
    // is, and 190 with 128 gives 95.
    return Color3B(uint8_t(a.r * b.r / 255), uint8_t(a.g * b.g / 255), uint8_t(a.b * b.b / 255));
}

uint8_t mulA(uint8_t a, uint8_t b) { return uint8_t(unsigned(a) * b / 255u); }

bool fileExists(const std::string& path) {
    SDL_RWops* f = SDL_RWFromFile(path.c_str(), "rb");
    if (!f) return false;
    SDL_RWclose(f);
    return true;
}

// "anim/icon/Bonus/skeleton.json" -> "Bonus": many skeletons share the base name.
std::string animationName(const std::string& file) {
    std::string base = pictureBaseName(file);
    if (base != "skeleton") return base;
    size_t slash = file.find_last_of('/');
    // Without a folder in front there is nothing better to return than the base name. The test for
    // 0 also protects the search below, where slash - 1 would wrap round to a huge position.
    if (slash == std::string::npos || slash == 0) return base;
    size_t prev = file.find_last_of('/', slash - 1);
    // For "anim/Bonus/skeleton.json" the slashes are at 4 and 10, so five characters are taken
    // from position 5: "Bonus". In "Bonus/skeleton.json" there is no earlier slash and the name
    // starts at 0.
    return file.substr(prev == std::string::npos ? 0 : prev + 1, slash - (prev == std::string::npos ? 0 : prev + 1));
}

} // namespace

// ---- free helpers -------------------------------------------------------------

std::string pictureBaseName(const std::string& file) {
    size_t slash = file.find_last_of("/\\");
    std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    // Only the last extension goes: "ui/btn.off.png" gives "btn.off". A name whose only dot is its
    // first character is kept whole, so the result does not become empty.
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base;
}

// The environment variable wins for both weights, so regular and bold text then share one file.
// Otherwise the first existing path of the lists is taken, and an empty string says that no font
// was found.
std::string findFontFile(bool bold) {
    if (const char* env = std::getenv("TIDEMARROW_FONT")) {
        if (*env && fileExists(env)) return env;
    }
    static const char* kRegular[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
                                     "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                     "/usr/share/fonts/TTF/DejaVuSansCondensed.ttf",
                                     "/usr/share/fonts/TTF/DejaVuSans.ttf"};
    static const char* kBold[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                  "/usr/share/fonts/TTF/DejaVuSansCondensed-Bold.ttf",
                                  "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf"};
    // When no bold file exists the search goes on into the regular list, so bold text is still
    // drawn, in the regular face.
    if (bold) {
        for (const char* p : kBold)
            if (fileExists(p)) return p;
    }
    for (const char* p : kRegular)
        if (fileExists(p)) return p;
    return "";
}

bool writePng(const std::string& path, int width, int height, const std::vector<Color4B>& rgba) {
    // The pixel vector has to match the size exactly, since the loop below indexes it as rows of
    // width entries without further checks.
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height)) return false;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    SDL_LockSurface(s);
    for (int y = 0; y < height; ++y) {
        // The surface's rows may be longer than width * 4 bytes, so each row start is found with
        // pitch, while the input rows follow each other without gaps.
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < width; ++x) {
            const Color4B& c = rgba[size_t(y) * width + x];
            row[x] = SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
        }
    }
    SDL_UnlockSurface(s);
    int rc = IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    return rc == 0;
}

// ---- implementation ----------------------------------------------------------

struct Picture {
    SDL_Surface* surface = nullptr;   // kept for the grey copy
    SDL_Texture* tex = nullptr;
    SDL_Texture* gray = nullptr;
    int w = 0, h = 0;
    // Set when there is no texture to draw, whether the file could not be read or decoded or SDL
    // could not make the texture. Keeping such entries in the cache avoids trying again on every
    // draw.
    bool missing = false;
};

// State behind one Renderer. The textures in the caches belong to r, and r draws into surface,
// which fixes the order of destruction: textures, then renderer, then surface.
struct Renderer::Impl {
    SDL_Surface* surface = nullptr;
    // False for a surface passed in from outside, which is then left alone on destruction.
    bool ownsSurface = false;
    SDL_Renderer* r = nullptr;
    bool ttf = false;
    Color3B clear{18, 22, 30};
    PictureLabelHook labels;

    std::unordered_map<std::string, Picture> pictures;   // real files by name
    // Keyed by file name and pixel size, because each size gets its own corners, border and
    // lettering.
    std::unordered_map<std::string, Picture> art;        // placeholder art
    // Sum of the pixels of the entries in art. It has to be reset wherever art is emptied, or the
    // pixel limit would trigger too early.
    size_t artPixels = 0;
    // Keyed by size, weight, outline and text. The colour is not in the key: lines are rendered
    // white and tinted when drawn, so one entry serves every colour.
    std::unordered_map<std::string, Picture> texts;      // white text lines
    std::map<int, TTF_Font*> fonts;                      // px*4 + bold*2 + outline
    std::map<int, TTF_Font*> outlineFonts;
    std::string fontPath, boldPath;
    // One flag for all font problems, so a font that cannot be used is logged once and not for
    // every text and size.
    bool fontWarned = false;
    // Fonts that failed to load are kept here too, so their file is not read again until the
    // caches are cleared.
    std::map<std::string, std::shared_ptr<BmFont>> bmfonts;

    // design -> pixel: px = x * sx + ox, py = H - (y * sy + oy)
    float sx = 1.f, sy = 1.f, ox = 0.f, oy = 0.f;
    float artScale = 1.f;   // pixels per design point for generated art

    // Active clip rectangles in pixels, innermost last. Each one is already cut down to those
    // around it, so the last entry alone is the area that may be drawn.
    std::vector<SDL_Rect> clips;

    ~Impl();
    void destroyPicture(Picture& p);
    void clearCaches();

    // mapping
    void computeMapping();
    // Takes a point in a node's own space to a pixel position. Design y runs up and pixel y runs
    // down: with a 640 high surface, sy = 2 and oy = 0, a world y of 100 lands at 440.
    SDL_FPoint px(const AffineTransform& world, float x, float y) const {
        Vec2 d = world.apply(Vec2(x, y));
        return SDL_FPoint{d.x * sx + ox, float(surface->h) - (d.y * sy + oy)};
    }
    // Pixels per local point, as the square root of the area scale, so rotation does not change
    // it. A node scaled 2 by 0.5 counts as 1. It is 0 for a node scaled to nothing; code that
    // divides by it has to guard against that.
    float pixelScale(const AffineTransform& world) const {
        float det = std::fabs(world.a * world.d - world.b * world.c);
        return std::sqrt(det * sx * sy);
    }

    // pictures
    Picture* loadPicture(const std::string& file);
    Picture* placeholder(const std::string& file, float w, float h);
    Picture* fromSurface(SDL_Surface* s, std::unordered_map<std::string, Picture>& cache, const std::string& key);
    SDL_Texture* grayOf(Picture& p);

    // fonts and text
    TTF_Font* font(int pxSize, bool bold, int outline);
    Picture* textLine(const std::string& text, int pxSize, bool bold, int outline);
    SDL_Surface* renderTextSurface(const std::string& text, int pxSize, bool bold, int outline, SDL_Color c);

    // primitives
    void quad(SDL_Texture* tex, int texW, int texH, SDL_FRect src, float x0, float y0, float x1, float y1,
              const AffineTransform& world, SDL_Color c, bool flipX = false, bool flipY = false);
    void fillRect(float x0, float y0, float x1, float y1, const AffineTransform& world, SDL_Color c);
    void fillPolygon(const std::vector<Vec2>& pts, const AffineTransform& world, SDL_Color c);
    void thickLine(const Vec2& a, const Vec2& b, float width, const AffineTransform& world, SDL_Color c);
    void dot(const Vec2& at, float radius, const AffineTransform& world, SDL_Color c);
    void frameRect(float x0, float y0, float x1, float y1, float width, const AffineTransform& world, SDL_Color c);

    // composed draws
    void picture(const std::string& file, const Rect& frameRect, float w, float h, const AffineTransform& world,
                 Color3B color, uint8_t opacity, bool gray, bool flipX = false, bool flipY = false);
    void nineSlice(const std::string& file, const Rect& insets, float w, float h, const AffineTransform& world,
                   Color3B color, uint8_t opacity, bool gray);
    // A line of TrueType text in the box (x0, y0)-(x0 + maxW, y0 + h): the
    // text is centred vertically and squeezed to maxW when wider.
    // align: 0 left, 1 centre.
    void text(const std::string& s, float fontSize, bool bold, float outline, Color3B outlineColor,
              Color3B color, uint8_t opacity, const AffineTransform& world, float x0, float y0, float maxW, float h,
              int align);
    void bmText(const std::string& s, const std::string& fntFile, const Size& box, const AffineTransform& world,
                Color3B color, uint8_t opacity);
    void stubBox(const std::string& name, const std::string& detail, float progress, const Node* n,
                 const AffineTransform& world, uint8_t opacity);

    // the walk
    void visit(Node* n, const AffineTransform& parentWorld, uint8_t parentOpacity, const Color3B& parentColor,
               bool parentCascadesOpacity, bool parentCascadesColor);
    void drawSelf(Node* n, const AffineTransform& world, uint8_t opacity, const Color3B& color);
    void drawAfterChildren(Node* n, const AffineTransform& world, uint8_t opacity, const Color3B& color);
    bool pushClip(Node* n, const AffineTransform& world);
    void popClip();
};

Renderer::Impl::~Impl() {
    // Textures must go before the renderer that made them, because SDL_DestroyRenderer frees its
    // textures as well and would leave the pointers in the caches dangling.
    clearCaches();
    for (auto& f : fonts) TTF_CloseFont(f.second);
    for (auto& f : outlineFonts) TTF_CloseFont(f.second);
    fonts.clear();
    outlineFonts.clear();
    if (r) SDL_DestroyRenderer(r);
    // Freed only after the renderer, which draws into this memory.
    if (ownsSurface && surface) SDL_FreeSurface(surface);
    // Comes after the fonts were closed, since they need the library, and only when TTF_Init
    // succeeded, so that the two calls stay paired.
    if (ttf) TTF_Quit();
}

void Renderer::Impl::destroyPicture(Picture& p) {
    if (p.tex) SDL_DestroyTexture(p.tex);
    if (p.gray) SDL_DestroyTexture(p.gray);
    if (p.surface) SDL_FreeSurface(p.surface);
    // Clearing the pointers makes a second call on the same entry harmless.
    p = Picture();
}

// Pointers to cached pictures are invalid after this. Open fonts stay open, as they do not depend
// on any picture.
void Renderer::Impl::clearCaches() {
    for (auto* cache : {&pictures, &art, &texts}) {
        for (auto& e : *cache) destroyPicture(e.second);
        cache->clear();
    }
    artPixels = 0;
    bmfonts.clear();
}

void Renderer::Impl::computeMapping() {
    const float W = float(surface->w), H = float(surface->h);
    GLView* view = Director::getInstance()->getOpenGLView();
    // Without a view, or with one that has no size yet, a design point is one pixel and the origin
    // is the bottom-left corner of the surface.
    if (!view || view->getFrameSize().width <= 0.f || view->getFrameSize().height <= 0.f) {
        sx = sy = 1.f;
        ox = oy = 0.f;
    } else {
        const Size frame = view->getFrameSize();
        const Size design = view->getDesignResolutionSize();
        // The surface may differ in size from the view's frame, so frame units are scaled to it.
        // With a 1000 wide frame, a 480 wide design at scale 2 and a 500 wide surface, kx is 0.5,
        // offX is 20, sx is 1 and ox is 10.
        const float kx = W / frame.width, ky = H / frame.height;
        const float offX = (frame.width - design.width * view->getScaleX()) * 0.5f;
        const float offY = (frame.height - design.height * view->getScaleY()) * 0.5f;
        sx = view->getScaleX() * kx;
        sy = view->getScaleY() * ky;
        ox = offX * kx;
        oy = offY * ky;
    }
    artScale = std::max(0.25f, std::min(2.f, std::sqrt(sx * sy)));
}

// ---- pictures ------------------------------------------------------------------

Picture* Renderer::Impl::fromSurface(SDL_Surface* s, std::unordered_map<std::string, Picture>& cache,
                                     const std::string& key) {
    // Takes ownership of s: it is freed here after conversion, even when the conversion fails. A
    // null s is allowed and gives an entry marked missing. Converting to one pixel layout lets
    // grayOf take the channels apart with fixed shifts.
    Picture p;
    if (s) {
        SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(s);
        s = conv;
    }
    if (s) {
        p.tex = SDL_CreateTextureFromSurface(r, s);
        if (p.tex) SDL_SetTextureBlendMode(p.tex, SDL_BLENDMODE_BLEND);
        p.surface = s;
        p.w = s->w;
        p.h = s->h;
    }
    if (!p.tex) p.missing = true;
    // This overwrites an existing entry without destroying its textures, so callers look the key
    // up first. The returned pointer stays good while other entries are added, because
    // unordered_map does not move its elements, and ends when the cache is emptied.
    return &(cache[key] = p);
}

Picture* Renderer::Impl::loadPicture(const std::string& file) {
    auto it = pictures.find(file);
    // A hit may also be an entry marked missing, so callers test that flag before they use the
    // size or texture.
    if (it != pictures.end()) return &it->second;
    std::vector<uint8_t> bytes;
    SDL_Surface* s = nullptr;
    // Asking first keeps a missing picture out of the log (the engine has
    // already reported it when the node was made).
    if (!file.empty() && content::exists(file) && content::readBytes(file, bytes) && !bytes.empty()) {
        // The stream reads straight from bytes without copying them, so the vector must outlive
        // the decoding. The 1 in the next call makes SDL_image close the stream, whether or not it
        // can decode the picture.
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
        if (rw) s = IMG_Load_RW(rw, 1);
        if (!s) log("Renderer: cannot decode picture %s (%s)", file.c_str(), IMG_GetError());
    }
    if (!s) {
        Picture miss;
        miss.missing = true;
        return &(pictures[file] = miss);
    }
    return fromSurface(s, pictures, file);
}

Picture* Renderer::Impl::placeholder(const std::string& file, float w, float h) {
    // Negative sizes come from mirrored boxes and make the same art as positive ones. At least one
    // pixel is kept, so a thin box still gets a surface.
    int pw = std::max(1, int(std::lround(std::fabs(w) * artScale)));
    int ph = std::max(1, int(std::lround(std::fabs(h) * artScale)));
    // Very large stand-ins are drawn from a smaller picture.
    const int kMax = 2048;
    if (pw > kMax || ph > kMax) {
        // Both sides shrink by the same factor to keep the proportions: 4096x1024 gives k = 0.5
        // and a 2048x512 picture, which is stretched again when drawn.
        float k = float(kMax) / float(std::max(pw, ph));
        pw = std::max(1, int(pw * k));
        ph = std::max(1, int(ph * k));
    }
    const std::string key = file + "|" + std::to_string(pw) + "x" + std::to_string(ph);
    auto it = art.find(key);
    if (it != art.end()) return &it->second;
    // A node whose size is animated asks for a new size again and again, each with its own key;
    // the limits on count and pixels keep that from filling memory.
    if (art.size() > kArtCacheLimit || artPixels > kArtPixelLimit) {
        for (auto& e : art) destroyPicture(e.second);
        art.clear();
        artPixels = 0;
    }
    artPixels += size_t(pw) * size_t(ph);
    PictureLabel label;
    // The hook may decline a file by returning false, and the art then shows the file's base name
    // in a colour derived from it.
    bool labelled = labels && labels(file, label);
    SDL_Surface* s = makePlaceholderArt(file, pw, ph, labelled ? &label : nullptr,
                                        [this](const std::string& t, int size, bool bold, int outline, SDL_Color c) {
                                            return renderTextSurface(t, size, bold, outline, c);
                                        },
                                        TextureCache::getInstance().isStandInFrame(file));
    return fromSurface(s, art, key);
}

SDL_Texture* Renderer::Impl::grayOf(Picture& p) {
    // The grey copy is made on first use and then kept in the entry. A picture without a surface
    // has nothing to convert and is drawn in colour.
    if (p.gray || !p.surface) return p.gray ? p.gray : p.tex;
    SDL_Surface* g = SDL_ConvertSurfaceFormat(p.surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!g) return p.tex;
    SDL_LockSurface(g);
    for (int y = 0; y < g->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(g->pixels) + y * g->pitch);
        for (int x = 0; x < g->w; ++x) {
            Uint32 v = row[x];
            Uint32 a = v >> 24, rr = (v >> 16) & 255, gg = (v >> 8) & 255, bb = v & 255;
            // The weights add up to 256, so white stays 255 after the shift; pure red becomes 255
            // * 77 >> 8 = 76. Alpha is carried over unchanged.
            Uint32 l = (rr * 77 + gg * 150 + bb * 29) >> 8;
            row[x] = (a << 24) | (l << 16) | (l << 8) | l;
        }
    }
    SDL_UnlockSurface(g);
    p.gray = SDL_CreateTextureFromSurface(r, g);
    if (p.gray) SDL_SetTextureBlendMode(p.gray, SDL_BLENDMODE_BLEND);
    SDL_FreeSurface(g);
    // If the grey texture could not be made, the coloured one is used rather than drawing nothing.
    return p.gray ? p.gray : p.tex;
}

// ---- text ------------------------------------------------------------------------

TTF_Font* Renderer::Impl::font(int pxSize, bool bold, int outline) {
    if (!ttf) return nullptr;
    // Both values are limited before the key is made, so requests beyond the limits share one
    // font: sizes 1 and 4 both open at 4.
    pxSize = std::max(4, std::min(400, pxSize));
    outline = std::max(0, std::min(20, outline));
    auto& cache = outline > 0 ? outlineFonts : fonts;
    // Outline is at most 20 and so fits below 32, and the last bit holds the weight; no two
    // combinations share a key. Size 30 in bold without outline gives 30 * 32 * 2 + 1 = 1921.
    const int key = (pxSize * 32 + outline) * 2 + (bold ? 1 : 0);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    const std::string& path = bold && !boldPath.empty() ? boldPath : fontPath;
    if (path.empty()) {
        if (!fontWarned) log("Renderer: no TrueType font found (set TIDEMARROW_FONT); texts are not drawn");
        fontWarned = true;
        // The null is stored as well, so later calls for this key end at the lookup.
        return cache[key] = nullptr;
    }
    TTF_Font* f = TTF_OpenFont(path.c_str(), pxSize);
    if (!f) {
        if (!fontWarned) log("Renderer: cannot open font %s (%s)", path.c_str(), TTF_GetError());
        fontWarned = true;
    } else if (outline > 0) {
        TTF_SetFontOutline(f, outline);
    }
    // A font that could not be opened is stored as null and not tried again.
    return cache[key] = f;
}

SDL_Surface* Renderer::Impl::renderTextSurface(const std::string& text, int pxSize, bool bold, int outline,
                                               SDL_Color c) {
    if (text.empty()) return nullptr;
    TTF_Font* f = font(pxSize, bold, 0);
    if (!f) return nullptr;
    if (outline <= 0) return TTF_RenderUTF8_Blended(f, text.c_str(), c);
    TTF_Font* of = font(pxSize, bold, outline);
    // Without an outline font the text is still returned, just plain.
    if (!of) return TTF_RenderUTF8_Blended(f, text.c_str(), c);
    SDL_Color dark{20, 20, 20, 255};
    SDL_Surface* back = TTF_RenderUTF8_Blended(of, text.c_str(), dark);
    SDL_Surface* front = TTF_RenderUTF8_Blended(f, text.c_str(), c);
    // If only the outline failed, the plain text is returned; if the text itself failed, the
    // outline is freed and the result is null.
    if (!back || !front) {
        if (back) SDL_FreeSurface(back);
        return front;
    }
    // An outlined rendering is larger by the outline width on each side, so the plain text is
    // moved in by that much to sit in the middle of its outline.
    SDL_Rect at{outline, outline, front->w, front->h};
    SDL_SetSurfaceBlendMode(front, SDL_BLENDMODE_BLEND);
    SDL_BlitSurface(front, nullptr, back, &at);
    SDL_FreeSurface(front);
    return back;
}

Picture* Renderer::Impl::textLine(const std::string& s, int pxSize, bool bold, int outline) {
    // The bar ends the numeric part, so a text that starts with digits cannot be mistaken for part
    // of the outline width.
    const std::string key = std::to_string(pxSize) + (bold ? "b" : "r") + std::to_string(outline) + "|" + s;
    auto it = texts.find(key);
    if (it != texts.end()) return &it->second;
    if (texts.size() > kTextCacheLimit) {
        for (auto& e : texts) destroyPicture(e.second);
        texts.clear();
    }
    TTF_Font* f = font(pxSize, bold, outline);
    // White is neutral under tinting: the colour modulation at drawing time turns it into the
    // wanted colour.
    SDL_Surface* surf = f ? TTF_RenderUTF8_Blended(f, s.c_str(), SDL_Color{255, 255, 255, 255}) : nullptr;
    Picture* p = fromSurface(surf, texts, key);
    // Text lines are never drawn grey; the surface is not needed.
    if (p->surface) {
        SDL_FreeSurface(p->surface);
        p->surface = nullptr;
    }
    return p;
}

// ---- primitives ------------------------------------------------------------------

void Renderer::Impl::quad(SDL_Texture* tex, int texW, int texH, SDL_FRect src, float x0, float y0, float x1,
                          float y1, const AffineTransform& world, SDL_Color c, bool flipX, bool flipY) {
    // src is in texture pixels from the top-left corner; (x0, y0) and (x1, y1) are the bottom-left
    // and top-right corners in the node's space. Fully transparent or empty quads are dropped
    // here, so callers need not test for them.
    if (!tex || c.a == 0 || texW <= 0 || texH <= 0) return;
    if (x1 == x0 || y1 == y0) return;
    if (world.b == 0.f && world.c == 0.f) {
        // Axis-aligned: a plain copy, mirrored for negative scales.
        SDL_FPoint p0 = px(world, x0, y0), p1 = px(world, x1, y1);
        // Upright quads have p1.y above p0.y, that is smaller, since pixel y runs down. A flip
        // flag and a negative scale cancel each other: flipX on a node scaled by -1 draws the
        // picture the right way round.
        bool fx = flipX != (p1.x < p0.x), fy = flipY != (p1.y > p0.y);
        SDL_FRect dst{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::fabs(p1.x - p0.x), std::fabs(p1.y - p0.y)};
        // SDL takes the source rectangle in whole pixels while the target keeps its fractions. A
        // source strip that rounds to zero pixels, such as 0.4 of one, is not drawn.
        SDL_Rect srcI{int(std::lround(src.x)), int(std::lround(src.y)), int(std::lround(src.w)),
                      int(std::lround(src.h))};
        if (srcI.w <= 0 || srcI.h <= 0) return;
        SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(tex, c.a);
        int flip = (fx ? SDL_FLIP_HORIZONTAL : 0) | (fy ? SDL_FLIP_VERTICAL : 0);
        SDL_RenderCopyExF(r, tex, &srcI, &dst, 0.0, nullptr, SDL_RendererFlip(flip));
        return;
    }
    float u0 = src.x / texW, u1 = (src.x + src.w) / texW;
    float v0 = src.y / texH, v1 = (src.y + src.h) / texH;   // v0 = top of the picture
    if (flipX) std::swap(u0, u1);
    if (flipY) std::swap(v0, v1);
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    SDL_Vertex v[4];
    // The corners go round from the bottom-left in design space, so the first two take v1, the
    // bottom row of the source. Here the tint travels in the vertices instead of the texture's
    // modulation.
    v[0] = {px(world, x0, y0), c, {u0, v1}};
    v[1] = {px(world, x1, y0), c, {u1, v1}};
    v[2] = {px(world, x1, y1), c, {u1, v0}};
    v[3] = {px(world, x0, y1), c, {u0, v0}};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(r, tex, v, 4, idx, 6);
}

void Renderer::Impl::fillPolygon(const std::vector<Vec2>& pts, const AffineTransform& world, SDL_Color c) {
    if (pts.size() < 3 || c.a == 0) return;
    std::vector<SDL_Vertex> v;
    v.reserve(pts.size());
    for (const Vec2& p : pts) v.push_back({px(world, p.x, p.y), c, {0.f, 0.f}});
    std::vector<int> idx;
    // A fan of triangles from the first point: five points give 0-1-2, 0-2-3 and 0-3-4. The fan
    // matches the outline only when each point can be reached from the first in a straight line
    // inside it, as in a convex shape.
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
        idx.push_back(0);
        idx.push_back(int(i));
        idx.push_back(int(i + 1));
    }
    SDL_RenderGeometry(r, nullptr, v.data(), int(v.size()), idx.data(), int(idx.size()));
}

void Renderer::Impl::fillRect(float x0, float y0, float x1, float y1, const AffineTransform& world, SDL_Color c) {
    if (c.a == 0) return;
    // Without rotation or skew a rectangle stays a rectangle, and SDL can fill it directly; the
    // corners are sorted because a negative scale swaps them.
    if (world.b == 0.f && world.c == 0.f) {
        SDL_FPoint p0 = px(world, x0, y0), p1 = px(world, x1, y1);
        SDL_FRect d{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::fabs(p1.x - p0.x), std::fabs(p1.y - p0.y)};
        SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(r, &d);
        return;
    }
    fillPolygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, world, c);
}

void Renderer::Impl::thickLine(const Vec2& a, const Vec2& b, float width, const AffineTransform& world, SDL_Color c) {
    Vec2 d = b - a;
    float len = d.length();
    // A line without length has no direction to build the sides from, and the division by len
    // below would fail; it becomes a round dot as wide as the line.
    if (len <= 0.f) return dot(a, width * 0.5f, world, c);
    // Keep lines at least a pixel wide whatever the scale.
    float minW = 1.f / std::max(1e-3f, pixelScale(world));
    float hw = std::max(width, minW) * 0.5f;
    // The normal, scaled to half the width. A line along x with width 4 gets n = (0, 2), so the
    // four corners lie 2 above and 2 below it.
    Vec2 n(-d.y / len * hw, d.x / len * hw);
    fillPolygon({a + n, b + n, b - n, a - n}, world, c);
}

void Renderer::Impl::dot(const Vec2& at, float radius, const AffineTransform& world, SDL_Color c) {
    if (radius <= 0.f) return;
    std::vector<Vec2> pts;
    const int kSides = 20;
    for (int i = 0; i < kSides; ++i) {
        // The circle is drawn as a 20-sided polygon, one corner every 18 degrees.
        float t = float(i) / kSides * 6.2831853f;
        pts.emplace_back(at.x + std::cos(t) * radius, at.y + std::sin(t) * radius);
    }
    fillPolygon(pts, world, c);
}

void Renderer::Impl::frameRect(float x0, float y0, float x1, float y1, float width, const AffineTransform& world,
                               SDL_Color c) {
    // The bottom and top bars take the full width and the side bars fit between them. No pixel is
    // covered twice, so a translucent border does not look darker in its corners.
    fillRect(x0, y0, x1, y0 + width, world, c);
    fillRect(x0, y1 - width, x1, y1, world, c);
    fillRect(x0, y0 + width, x0 + width, y1 - width, world, c);
    fillRect(x1 - width, y0 + width, x1, y1 - width, world, c);
}

// ---- composed draws --------------------------------------------------------------

void Renderer::Impl::picture(const std::string& file, const Rect& frameRect, float w, float h,
                             const AffineTransform& world, Color3B color, uint8_t opacity, bool gray, bool flipX,
                             bool flipY) {
    // Draws a file into the box (0, 0)-(w, h) of the node. An empty frameRect means the whole
    // picture, otherwise it selects a part of it in pixels from the top-left corner.
    if (file.empty() || opacity == 0 || w == 0.f || h == 0.f) return;
    Picture* p = loadPicture(file);
    SDL_FRect src;
    if (p->missing) {
        p = placeholder(file, w, h);
        src = SDL_FRect{0.f, 0.f, float(p->w), float(p->h)};
    } else if (frameRect.size.width > 0 && frameRect.size.height > 0) {
        src = SDL_FRect{frameRect.origin.x, frameRect.origin.y, frameRect.size.width, frameRect.size.height};
    } else {
        src = SDL_FRect{0.f, 0.f, float(p->w), float(p->h)};
    }
    if (!p->tex) return;
    SDL_Texture* tex = gray ? grayOf(*p) : p->tex;
    quad(tex, p->w, p->h, src, 0.f, 0.f, w, h, world, sdl(color, opacity), flipX, flipY);
}

void Renderer::Impl::nineSlice(const std::string& file, const Rect& insetsIn, float w, float h,
                               const AffineTransform& world, Color3B color, uint8_t opacity, bool gray) {
    if (file.empty() || opacity == 0 || w <= 0.f || h <= 0.f) return;
    Picture* p = loadPicture(file);
    if (p->missing || !p->tex) {
        // The stand-in is made at the wanted size: its corners are already right.
        picture(file, Rect(), w, h, world, color, opacity, gray);
        return;
    }
    const float tw = float(p->w), th = float(p->h);
    Rect in = insetsIn;
    // Insets that are empty or reach past the right or bottom edge cannot cut this picture, so it
    // is cut into equal thirds.
    if (in.size.width <= 0.f || in.size.height <= 0.f || in.getMaxX() > tw || in.getMaxY() > th) {
        in = Rect(tw / 3.f, th / 3.f, tw / 3.f, th / 3.f);
    }
    // Source columns and rows (rows from the top of the picture).
    const float sxs[4] = {0.f, in.origin.x, in.getMaxX(), tw};
    const float sys[4] = {0.f, in.origin.y, in.getMaxY(), th};
    // The insets describe the stretchable middle; what is left around it are the fixed borders. A
    // 30 wide picture with insets from 10 to 20 has 10 on the left and 10 on the right.
    float left = sxs[1], right = tw - sxs[2], top = sys[1], bottom = th - sys[2];
    // A box smaller than its corners shrinks them in proportion.
    float kx = left + right > w ? w / (left + right) : 1.f;
    // With corners of 20 and 20 in a box only 30 high, ky is 0.75 and each takes 15, which leaves
    // no height for the middle row instead of letting the corners overlap.
    float ky = top + bottom > h ? h / (top + bottom) : 1.f;
    const float dxs[4] = {0.f, left * kx, w - right * kx, w};
    // Destination rows bottom-up: row 0 of the source is the top.
    const float dys[4] = {h, h - top * ky, bottom * ky, 0.f};
    SDL_Texture* tex = gray ? grayOf(*p) : p->tex;
    SDL_Color c = sdl(color, opacity);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // The four corners keep their size unless shrunk above, the edges stretch in one
            // direction and the middle in both. Cells without source pixels are skipped.
            SDL_FRect src{sxs[col], sys[row], sxs[col + 1] - sxs[col], sys[row + 1] - sys[row]};
            if (src.w <= 0 || src.h <= 0) continue;
            quad(tex, p->w, p->h, src, dxs[col], dys[row + 1], dxs[col + 1], dys[row], world, c);
        }
    }
}

void Renderer::Impl::text(const std::string& s, float fontSize, bool bold, float outline, Color3B outlineColor,
                          Color3B color, uint8_t opacity, const AffineTransform& world, float x0, float y0,
                          float maxW, float h, int align) {
    if (s.empty() || opacity == 0 || fontSize <= 0.f) return;
    // Text is rendered at its final pixel size and converted back to node units by dividing by k,
    // so it stays sharp at any scale instead of being enlarged.
    const float k = pixelScale(world);
    const int pxSize = int(std::lround(fontSize * k));
    // Too small to read. This also catches a node scaled to nothing, where k is 0 and the
    // divisions below would fail.
    if (pxSize < 3) return;
    // A wanted outline is at least one pixel, however small the scale.
    const int outlinePx = outline > 0.f ? std::max(1, int(std::lround(outline * k))) : 0;
    Picture* fill = textLine(s, pxSize, bold, 0);
    if (!fill->tex) return;
    const float fw = fill->w / k, fh = fill->h / k;
    float drawW = fw;
    if (maxW > 0.f && drawW > maxW) drawW = maxW;
    const float squeeze = drawW / fw;
    float left = x0 + (align == 1 && maxW > 0.f ? (maxW - drawW) * 0.5f : 0.f);
    float bottom = y0 + (h - fh) * 0.5f;
    if (outlinePx > 0) {
        Picture* back = textLine(s, pxSize, bold, outlinePx);
        if (back->tex) {
            // The outlined picture has an extra margin on each side, so it starts that much
            // further left and lower, and its glyphs then lie under those of the fill. The
            // horizontal margin is squeezed with the text, the vertical one is not.
            const float o = outlinePx / k * squeeze, ov = outlinePx / k;
            quad(back->tex, back->w, back->h, SDL_FRect{0, 0, float(back->w), float(back->h)}, left - o, bottom - ov,
                 left - o + back->w / k * squeeze, bottom - ov + back->h / k, world, sdl(outlineColor, opacity));
        }
    }
    quad(fill->tex, fill->w, fill->h, SDL_FRect{0, 0, float(fill->w), float(fill->h)}, left, bottom, left + drawW,
         bottom + fh, world, sdl(color, opacity));
}

void Renderer::Impl::bmText(const std::string& s, const std::string& fntFile, const Size& box,
                            const AffineTransform& world, Color3B color, uint8_t opacity) {
    if (s.empty()) return;
    // The reference points into the map, so the font loaded on the next line is stored there for
    // later calls, valid or not.
    std::shared_ptr<BmFont>& font = bmfonts[fntFile];
    if (!font) font = std::make_shared<BmFont>(BmFont::load(fntFile));
    if (font->valid()) {
        Picture* page = loadPicture(font->pageFile());
        if (!page->missing && page->tex) {
            for (const BmFont::Placed& g : font->layout(s)) {
                // Glyph boxes come top-down from the first line's top.
                float gx0 = g.x, gy1 = box.height - g.y;
                // A glyph's y is the distance of its top edge below the top of the label, hence
                // box.height - g.y as the upper edge. Glyphs are drawn at the size they have in
                // the page picture.
                quad(page->tex, page->w, page->h, SDL_FRect{g.src.origin.x, g.src.origin.y, g.src.size.width,
                                                             g.src.size.height},
                     gx0, gy1 - g.src.size.height, gx0 + g.src.size.width, gy1, world, sdl(color, opacity));
            }
            return;
        }
    }
    // The TrueType stand-in, one line per text line, filling the label's box.
    std::vector<std::string> lines;
    size_t start = 0;
    // Empty lines are kept, so "a\n\nb" gives three entries. An entry is added before the loop can
    // end, so the division by their number is sound.
    while (true) {
        size_t nl = s.find('\n', start);
        lines.push_back(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    const float lineH = box.height / float(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        // Lines share the height evenly from the top down: two lines in a box 60 high get 30 each,
        // starting at 30 and 0, with a font size of 24.
        float y0 = box.height - lineH * float(i + 1);
        text(lines[i], lineH * 0.8f, true, std::max(1.f, lineH * 0.06f), Color3B(40, 24, 8), color, opacity, world,
             0.f, y0, box.width, lineH, 1);
    }
}

void Renderer::Impl::stubBox(const std::string& name, const std::string& detail, float progress, const Node* n,
                             const AffineTransform& world, uint8_t opacity) {
    // Marks a node whose real animation is not drawn: a tinted box with its name, a detail line
    // and, unless progress is negative, a bar along the bottom.
    Size cs = n->getContentSize();
    float x0, y0, x1, y1;
    // Nodes of this kind often have no size of their own; they get a 120x90 box centred on their
    // origin, so their position can still be seen.
    if (cs.width > 1.f && cs.height > 1.f) {
        x0 = 0.f, y0 = 0.f, x1 = cs.width, y1 = cs.height;
    } else {
        x0 = -60.f, y0 = -45.f, x1 = 60.f, y1 = 45.f;
    }
    Color3B c = placeholderColor(name);
    fillRect(x0, y0, x1, y1, world, sdl(c, mulA(opacity, 90)));
    frameRect(x0, y0, x1, y1, 2.f, world, sdl(c, mulA(opacity, 230)));
    const float h = y1 - y0, w = x1 - x0;
    // In a box 90 high the limit of 14 applies. The name then takes the strip from about 52 to 86
    // and the detail from 18 to 50, which leaves the lowest part to the bar.
    const float fs = std::min(14.f, h * 0.22f);
    text(name, fs, true, 1.f, Color3B(0, 0, 0), Color3B(255, 255, 255), opacity, world, x0 + 3.f, y1 - h * 0.42f,
         w - 6.f, h * 0.38f, 1);
    text(detail, fs * 0.9f, false, 1.f, Color3B(0, 0, 0), Color3B(255, 240, 160), opacity, world, x0 + 3.f,
         y0 + h * 0.2f, w - 6.f, h * 0.36f, 1);
    if (progress >= 0.f) {
        // How far the current cycle has played, so one sees it move.
        float p = std::max(0.f, std::min(1.f, progress));
        fillRect(x0 + 4.f, y0 + 4.f, x1 - 4.f, y0 + 9.f, world, sdl(Color3B(0, 0, 0), mulA(opacity, 140)));
        fillRect(x0 + 4.f, y0 + 4.f, x0 + 4.f + (w - 8.f) * p, y0 + 9.f, world, sdl(Color3B(120, 230, 140), opacity));
    }
}

// ---- clipping --------------------------------------------------------------------

bool Renderer::Impl::pushClip(Node* n, const AffineTransform& world) {
    // Finds the node's clip area, if it has one, and makes it active together with those around
    // it. The result tells the caller whether an entry was pushed; popClip must follow only in
    // that case, or the stack gets out of step.
    Rect local;
    bool clip = false;
    if (auto* cr = dynamic_cast<ClippingRectangleNode*>(n)) {
        if (cr->isClippingEnabled()) {
            local = cr->getClippingRegion();
            clip = true;
        }
    } else if (auto* cn = dynamic_cast<ClippingNode*>(n)) {
        // Children show inside the stencil's bounds; an inverted stencil
        // (show outside) is drawn unclipped.
        if (cn->getStencil() && !cn->isInverted()) {
            local = cn->getStencil()->getBoundingBox();
            clip = true;
        }
    } else if (auto* lay = dynamic_cast<ui::Layout*>(n)) {
        if (lay->isClippingEnabled()) {
            local = Rect(Vec2(0.f, 0.f), lay->getContentSize());
            clip = true;
        }
    }
    if (!clip) return false;
    // SDL clips to upright rectangles only, so the four corners are mapped and the rectangle
    // around them is used. For a rotated area that is larger than the area itself.
    SDL_FPoint c[4] = {px(world, local.getMinX(), local.getMinY()), px(world, local.getMaxX(), local.getMinY()),
                       px(world, local.getMaxX(), local.getMaxY()), px(world, local.getMinX(), local.getMaxY())};
    float minX = c[0].x, maxX = c[0].x, minY = c[0].y, maxY = c[0].y;
    for (auto& p : c) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    SDL_Rect rect{int(std::lround(minX)), int(std::lround(minY)), 0, 0};
    // Both edges are rounded before the width is taken: 10.4 to 20.6 becomes 10 to 21, width 11.
    // Areas that share an edge therefore meet without a gap or an overlap.
    rect.w = std::max(0, int(std::lround(maxX)) - rect.x);
    rect.h = std::max(0, int(std::lround(maxY)) - rect.y);
    if (!clips.empty()) {
        SDL_Rect out;
        // Areas that do not touch leave an empty rectangle, which is pushed all the same so that
        // nested clips stay empty too.
        if (!SDL_IntersectRect(&rect, &clips.back(), &out)) out = SDL_Rect{0, 0, 0, 0};
        rect = out;
    }
    clips.push_back(rect);
    if (rect.w <= 0 || rect.h <= 0) {
        // Nothing of the subtree can show; an empty clip rectangle would mean "no clip" to SDL.
        SDL_Rect none{-10, -10, 1, 1};
        SDL_RenderSetClipRect(r, &none);
    } else {
        SDL_RenderSetClipRect(r, &rect);
    }
    return true;
}

// Returns to the enclosing clip, which needs no new intersection because the stored entries are
// already cut. An empty entry again has to be set as a rectangle outside the picture.
void Renderer::Impl::popClip() {
    clips.pop_back();
    if (clips.empty()) {
        SDL_RenderSetClipRect(r, nullptr);
    } else if (clips.back().w <= 0 || clips.back().h <= 0) {
        SDL_Rect none{-10, -10, 1, 1};
        SDL_RenderSetClipRect(r, &none);
    } else {
        SDL_RenderSetClipRect(r, &clips.back());
    }
}

// ---- the walk --------------------------------------------------------------------

void Renderer::Impl::visit(Node* n, const AffineTransform& parentWorld, uint8_t parentOpacity,
                           const Color3B& parentColor, bool parentCascadesOpacity, bool parentCascadesColor) {
    // Hides the whole subtree. An opacity of 0 does not end the walk here, since children of a
    // node that does not cascade it can still show.
    if (!n->isVisible()) return;
    const AffineTransform world = parentWorld.concat(n->getNodeToParentTransform());
    // The parent decides whether its opacity carries over. Half over half gives 128 * 128 / 255 =
    // 64; without cascading the node keeps its own value. Colour works the same way.
    const uint8_t opacity = parentCascadesOpacity ? mulA(n->getOpacity(), parentOpacity) : n->getOpacity();
    const Color3B color = parentCascadesColor ? mul(n->getColor(), parentColor) : n->getColor();
    // Set before the children with negative z are drawn, so these are clipped like the node itself
    // and the rest of its subtree.
    const bool clipped = pushClip(n, world);
    // Drawing never changes the tree, so the child list is walked in place.
    const std::vector<Node*>& kids = n->getChildren();
    size_t i = 0;
    // Stops at the first child whose z is not negative, so the list has to be in z order already.
    // With z values -1, 0 and 2, the first child goes behind the node and the other two in front.
    for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i)
        visit(kids[i], world, opacity, color, n->isCascadeOpacityEnabled(), n->isCascadeColorEnabled());
    drawSelf(n, world, opacity, color);
    for (; i < kids.size(); ++i)
        visit(kids[i], world, opacity, color, n->isCascadeOpacityEnabled(), n->isCascadeColorEnabled());
    drawAfterChildren(n, world, opacity, color);
    if (clipped) popClip();
}

void Renderer::Impl::drawSelf(Node* n, const AffineTransform& world, uint8_t opacity, const Color3B& color) {
    using namespace engine::ui;
    const Size cs = n->getContentSize();
    // The kinds are tried one after the other and the first match ends the method. A widget does
    // not reach the tests further down, and one of no listed kind draws nothing itself; its
    // children still appear.
    if (auto* w = dynamic_cast<Widget*>(n)) {
        const bool gray = w->isGray();
        if (auto* b = dynamic_cast<Button*>(w)) {
            const Button::State st = b->getState();
            Color3B c = color;
            bool g = gray;
            // A button without its own picture for a state still shows it: pressed darkens the
            // colour to about three quarters, disabled turns the picture grey.
            if (st == Button::State::PRESSED && b->getPressedFile().empty()) c = mul(c, Color3B(190, 190, 190));
            if (st == Button::State::DISABLED && b->getDisabledFile().empty()) g = true;
            if (b->isScale9Enabled()) {
                nineSlice(b->getShownFile(), Rect(), cs.width, cs.height, world, c, opacity, g);
            } else {
                picture(b->getShownFile(), Rect(), cs.width, cs.height, world, c, opacity, g);
            }
            if (!b->getTitleText().empty()) {
                // Buttons carry no title size here, so it follows the height: 40 gives 18, and
                // large buttons stop at 28.
                float fs = std::min(28.f, cs.height * 0.45f);
                text(b->getTitleText(), fs, true, 1.5f, Color3B(0, 0, 0), color, opacity, world, 0.f, 0.f, cs.width,
                     cs.height, 1);
            }
            return;
        }
        if (auto* iv = dynamic_cast<ImageView*>(w)) {
            if (iv->isScale9Enabled()) {
                nineSlice(iv->getTextureFile(), iv->getCapInsets(), cs.width, cs.height, world, color, opacity, gray);
            } else {
                picture(iv->getTextureFile(), Rect(), cs.width, cs.height, world, color, opacity, gray);
            }
            return;
        }
        if (auto* cb = dynamic_cast<CheckBox*>(w)) {
            picture(cb->getBackgroundFile(), Rect(), cs.width, cs.height, world, color, opacity, gray);
            if (cb->isSelected()) picture(cb->getCrossFile(), Rect(), cs.width, cs.height, world, color, opacity, gray);
            return;
        }
        if (auto* lb = dynamic_cast<LoadingBar*>(w)) {
            const std::string& file = lb->getTextureFile();
            if (file.empty() || cs.width <= 0.f) return;
            Picture* p = loadPicture(file);
            if (p->missing) p = placeholder(file, cs.width, cs.height);
            if (!p->tex) return;
            const float f = lb->getPercent() / 100.f;
            if (f <= 0.f) return;
            SDL_Texture* tex = gray ? grayOf(*p) : p->tex;
            const bool fromLeft = lb->getDirection() == LoadingBar::Direction::LEFT;
            // The picture is uncovered, not stretched. At 25 percent of a 200 pixel wide picture,
            // filling from the left takes pixels 0 to 50; otherwise pixels 150 to 200 are taken
            // and placed in the right quarter.
            SDL_FRect src{fromLeft ? 0.f : p->w * (1.f - f), 0.f, p->w * f, float(p->h)};
            float x0 = fromLeft ? 0.f : cs.width * (1.f - f);
            quad(tex, p->w, p->h, src, x0, 0.f, x0 + cs.width * f, cs.height, world, sdl(color, opacity));
            return;
        }
        if (auto* t = dynamic_cast<Text*>(w)) {
            const float fs = t->getFontSize();
            const Color3B tc = mul(t->getTextColor(), color);
            const auto& lines = t->getLines();
            for (size_t i = 0; i < lines.size(); ++i) {
                // Lines are placed from the top, one font size apart. With size 20 in an area 50
                // high, the tops are 50, 30 and 10; the third would reach down to -10 and is
                // dropped. Half a unit of tolerance keeps rounding from dropping a line that just
                // fits.
                const float top = cs.height - fs * float(i);
                // Lines that do not fit the area are not shown.
                if (t->getTextAreaSize().height > 0.f && top - fs < -0.5f) break;
                text(lines[i], fs, false, t->isOutlineEnabled() ? t->getOutlineWidth() : 0.f, t->getOutlineColor(), tc,
                     opacity, world, 0.f, top - fs, cs.width, fs, 0);
            }
            return;
        }
        if (auto* bm = dynamic_cast<TextBMFont*>(w)) {
            bmText(bm->getString(), bm->getFntFile(), cs, world, color, opacity);
            return;
        }
        if (auto* ta = dynamic_cast<TextAtlas*>(w)) {
            const std::string& map = ta->getCharMap();
            Picture* p = map.empty() ? nullptr : loadPicture(map);
            const Size cell = ta->getCellSize();
            if (p && !p->missing && p->tex && cell.width > 0 && cell.height > 0) {
                // Cells are numbered row by row from the top-left of the map. With 10 to a row,
                // index 12 is column 2 of row 1. The lower limit of 1 keeps the division valid for
                // a map narrower than a cell.
                const int perRow = std::max(1, int(p->w / cell.width));
                const std::vector<int> cells = ta->getCellIndexes();
                for (size_t i = 0; i < cells.size(); ++i) {
                    // A negative index marks a character that has no cell. Its place stays empty,
                    // because positions are counted with i and the characters after it do not move
                    // up.
                    if (cells[i] < 0) continue;
                    SDL_FRect src{float(cells[i] % perRow) * cell.width, float(cells[i] / perRow) * cell.height,
                                  cell.width, cell.height};
                    quad(p->tex, p->w, p->h, src, cell.width * float(i), 0.f, cell.width * float(i + 1), cell.height,
                         world, sdl(color, opacity));
                }
            } else {
                // Without a usable map the string is drawn as TrueType text in a golden tint.
                text(ta->getString(), cell.height * 0.85f, true, std::max(1.f, cell.height * 0.06f),
                     Color3B(40, 24, 8), mul(Color3B(255, 226, 120), color), opacity, world, 0.f, 0.f, cs.width,
                     cs.height, 1);
            }
            return;
        }
        if (auto* tf = dynamic_cast<TextField*>(w)) {
            const bool empty = tf->getString().empty();
            const std::string s = empty ? tf->getPlaceHolder() : tf->getShownString();
            text(s, tf->getFontSize(), false, 0.f, Color3B(), empty ? tf->getPlaceHolderColor() : color, opacity, world,
                 0.f, 0.f, cs.width, cs.height, 0);
            return;
        }
        if (dynamic_cast<EditBox*>(w)) return;   // its text goes over its background child
        if (auto* lay = dynamic_cast<Layout*>(w)) {
            if (lay->getBackGroundColorType() == Layout::BackGroundColorType::SOLID) {
                fillRect(0.f, 0.f, cs.width, cs.height, world,
                         sdl(mul(lay->getBackGroundColor(), color), mulA(lay->getBackGroundColorOpacity(), opacity)));
            }
            if (!lay->getBackGroundImage().empty())
                picture(lay->getBackGroundImage(), Rect(), cs.width, cs.height, world, color, opacity, gray);
            return;
        }
        return;
    }
    if (auto* s9 = dynamic_cast<Scale9Sprite*>(n)) {
        if (Texture2D* t = s9->getTexture())
            nineSlice(t->getPath(), s9->getCapInsets(), cs.width, cs.height, world, color, opacity, s9->isGray());
        return;
    }
    if (auto* sp = dynamic_cast<Sprite*>(n)) {
        SpriteFrame* f = sp->getSpriteFrame();
        // A sprite without a frame or texture has nothing to draw, though its children are still
        // visited.
        if (!f || !f->getTexture()) return;
        picture(f->getTexture()->getPath(), f->getRect(), cs.width, cs.height, world, color, opacity, sp->isGray(),
                sp->isFlippedX(), sp->isFlippedY());
        return;
    }
    if (auto* pt = dynamic_cast<ProgressTimer*>(n)) {
        Sprite* sp = pt->getSprite();
        if (!sp || !sp->getTexture()) return;
        const std::string file = sp->getTexture()->getPath();
        const Size ss = sp->getContentSize();
        if (ss.width <= 0.f || ss.height <= 0.f) return;
        Picture* p = loadPicture(file);
        if (p->missing) p = placeholder(file, ss.width, ss.height);
        if (!p->tex) return;
        const float a = pt->getPercentage() / 100.f;
        // The timer's sprite is not visited as a child, so its colour and opacity are combined
        // with the timer's here.
        const Color3B c = mul(sp->getColor(), color);
        const uint8_t o = mulA(sp->getOpacity(), opacity);
        // The sprite sits at the timer's origin.
        AffineTransform spriteWorld = world;
        if (pt->getType() == ProgressTimer::Type::BAR) {
            Vec2 rate = pt->getBarChangeRate(), mid = pt->getMidpoint();
            // A rate of 1 lets the axis grow with the percentage, 0 keeps it full. At 25 percent
            // with rate (1, 0), a midpoint x of 0 shows 0 to 0.25 of the width, and a midpoint of
            // 0.5 shows 0.375 to 0.625.
            float offX = (1.f - rate.x) + rate.x * a, offY = (1.f - rate.y) + rate.y * a;
            float minX = std::max(0.f, mid.x * (1.f - offX)), maxX = std::min(1.f, mid.x + (1.f - mid.x) * offX);
            float minY = std::max(0.f, mid.y * (1.f - offY)), maxY = std::min(1.f, mid.y + (1.f - mid.y) * offY);
            if (maxX <= minX || maxY <= minY) return;
            // The shown part is in fractions counted from the bottom, while the texture counts
            // from the top, hence 1 - maxY for the first row.
            SDL_FRect src{minX * p->w, (1.f - maxY) * p->h, (maxX - minX) * p->w, (maxY - minY) * p->h};
            quad(p->tex, p->w, p->h, src, minX * ss.width, minY * ss.height, maxX * ss.width, maxY * ss.height,
                 spriteWorld, sdl(c, o));
        } else {
            // Radial: a fan from the midpoint, clockwise from twelve o'clock.
            if (a <= 0.f) return;
            Vec2 mid(pt->getMidpoint().x * ss.width, pt->getMidpoint().y * ss.height);
            float sweep = a * 6.2831853f * (pt->isReverseDirection() ? -1.f : 1.f);
            // One step per 0.05 radian keeps the moving edge and the corners of the box close to
            // their true shape: a quarter turn takes 31 steps, a full one 125.
            const int steps = std::max(2, int(std::fabs(sweep) / 0.05f));
            std::vector<SDL_Vertex> v;
            auto vert = [&](Vec2 q) {
                SDL_Vertex out{px(spriteWorld, q.x, q.y), sdl(c, o), {q.x / ss.width, 1.f - q.y / ss.height}};
                return out;
            };
            v.push_back(vert(mid));
            for (int s = 0; s <= steps; ++s) {
                float t = sweep * float(s) / float(steps);
                // Sine for x and cosine for y make t = 0 point straight up and a growing t turn
                // clockwise; a negative sweep turns the other way.
                Vec2 dir(std::sin(t), std::cos(t));
                // Where the ray from the midpoint leaves the sprite's box.
                float tx = dir.x > 0 ? (ss.width - mid.x) / dir.x : dir.x < 0 ? -mid.x / dir.x : 1e9f;
                float ty = dir.y > 0 ? (ss.height - mid.y) / dir.y : dir.y < 0 ? -mid.y / dir.y : 1e9f;
                float len = std::min(tx, ty);
                v.push_back(vert(mid + dir * len));
            }
            std::vector<int> idx;
            // Vertex 0 is the midpoint and each pair of neighbouring edge points closes one
            // triangle with it.
            for (int s = 1; s + 1 < int(v.size()); ++s) {
                idx.push_back(0);
                idx.push_back(s);
                idx.push_back(s + 1);
            }
            SDL_SetTextureColorMod(p->tex, 255, 255, 255);
            SDL_SetTextureAlphaMod(p->tex, 255);
            SDL_RenderGeometry(r, p->tex, v.data(), int(v.size()), idx.data(), int(idx.size()));
        }
        return;
    }
    if (auto* dn = dynamic_cast<DrawNode*>(n)) {
        for (const DrawNode::Stroke& s : dn->getStrokes()) {
            auto col = [&](const Color4F& f) {
                return SDL_Color{uint8_t(std::lround(std::max(0.f, std::min(1.f, f.r)) * 255)),
                                 uint8_t(std::lround(std::max(0.f, std::min(1.f, f.g)) * 255)),
                                 uint8_t(std::lround(std::max(0.f, std::min(1.f, f.b)) * 255)),
                                 mulA(uint8_t(std::lround(std::max(0.f, std::min(1.f, f.a)) * 255)), opacity)};
            };
            // The fill goes first, so the outline lies on top of it.
            if (s.filled) fillPolygon(s.points, world, col(s.fillColor));
            // One point has no segment to draw and becomes a dot with the stroke's width as its
            // diameter.
            if (s.points.size() == 1) {
                dot(s.points[0], s.width * 0.5f, world, col(s.color));
                continue;
            }
            // thickLine widens thin lines to a pixel, so without this test a fill with no outline
            // would get a hairline round it.
            if (s.filled && s.width <= 0.f) continue;
            const SDL_Color c = col(s.color);
            for (size_t i = 0; i + 1 < s.points.size(); ++i) {
                thickLine(s.points[i], s.points[i + 1], s.width, world, c);
                // Round joints so wide polylines have no notches.
                if (i > 0 && s.width > 2.f) dot(s.points[i], s.width * 0.5f, world, c);
            }
            // Two points are already joined by their one segment; closing them would draw it
            // twice, which shows when the colour is translucent.
            if (s.closed && s.points.size() > 2) thickLine(s.points.back(), s.points.front(), s.width, world, c);
        }
        return;
    }
    if (auto* sk = dynamic_cast<SkeletonAnimation*>(n)) {
        std::string anim = sk->hasTrack(0) ? sk->getCurrentAnimationName(0) : "(no animation)";
        float d = sk->hasTrack(0) ? sk->getCurrentTrackDuration(0) : 0.f;
        // At 2.5 seconds in a 2 second cycle this gives 0.25. The -1 for an animation without a
        // length tells stubBox to leave out the bar.
        float progress = d > 0.f ? std::fmod(sk->getCurrentTrackTime(0), d) / d : -1.f;
        // A finished animation stands at its full length, where the remainder is 0 and the bar
        // would look empty; it is shown full instead.
        if (sk->hasTrack(0) && sk->isCurrentTrackComplete(0) && !sk->isCurrentTrackLooping(0)) progress = 1.f;
        stubBox(animationName(sk->getJsonFile()), anim, progress, n, world, opacity);
        return;
    }
    if (auto* ar = dynamic_cast<Armature*>(n)) {
        ArmatureAnimation* an = ar->getAnimation();
        std::string mv = an && !an->getCurrentMovementID().empty() ? an->getCurrentMovementID() : "(stopped)";
        float progress = -1.f;
        // The bar appears only while a movement plays and its data, found by name, has a length;
        // otherwise progress stays at -1.
        if (an && an->isPlaying()) {
            const ArmatureData& data = ar->getArmatureData();
            for (const MovementData& m : data.movements) {
                if (m.name == an->getCurrentMovementID() && m.duration > 0.f)
                    progress = std::fmod(an->getCurrentTime(), m.duration) / m.duration;
            }
        }
        stubBox(ar->getArmatureName(), mv, progress, n, world, opacity);
        return;
    }
    if (auto* ps = dynamic_cast<ParticleSystem*>(n)) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%s %.1fs", ps->isActive() ? "emitting" : "stopped", double(ps->getElapsed()));
        stubBox(pictureBaseName(ps->getFile()), buf, -1.f, n, world, opacity);
        return;
    }
}

void Renderer::Impl::drawAfterChildren(Node* n, const AffineTransform& world, uint8_t opacity, const Color3B& color) {
    // Runs after the node's children, so that an edit box's text is not covered by its background
    // child. Other nodes draw nothing at this point.
    auto* eb = dynamic_cast<ui::EditBox*>(n);
    if (!eb) return;
    const Size cs = eb->getContentSize();
    const bool empty = eb->getText().empty();
    const std::string s = eb->getShownText();
    const float fs = empty ? eb->getFontSize() : eb->getFontSize();
    const float size = std::min(fs, cs.height * 0.8f);
    // The text keeps 6 units of margin on both sides, which is why the width is reduced by 12.
    text(s, size, false, 0.f, Color3B(), mul(empty ? eb->getPlaceholderFontColor() : eb->getFontColor(), color),
         opacity, world, 6.f, 0.f, cs.width - 12.f, cs.height, 0);
}

// ---- Renderer ----------------------------------------------------------------------

Renderer::Renderer(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
Renderer::~Renderer() = default;

namespace {

std::unique_ptr<Renderer::Impl> makeImpl(SDL_Surface* surface, bool owns) {
    auto impl = std::make_unique<Renderer::Impl>();
    impl->surface = surface;
    impl->ownsSurface = owns;
    impl->r = SDL_CreateSoftwareRenderer(surface);
    if (!impl->r) {
        log("Renderer: no software renderer (%s)", SDL_GetError());
        return nullptr;
    }
    // SDL starts with blending off for fills; without this, translucent boxes and layouts would
    // overwrite what is behind them.
    SDL_SetRenderDrawBlendMode(impl->r, SDL_BLENDMODE_BLEND);
    // A failure here is not fatal: ttf stays false, font answers null, and the picture is drawn
    // without texts.
    if (TTF_Init() == 0) {
        impl->ttf = true;
    } else {
        log("Renderer: the font library did not start (%s); texts are not drawn", TTF_GetError());
    }
    impl->fontPath = findFontFile(false);
    impl->boldPath = findFontFile(true);
    return impl;
}

} // namespace

std::unique_ptr<Renderer> Renderer::createOffscreen(int width, int height) {
    // The upper limit is checked before the surface is made and bounds the memory that one call
    // can ask for.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        log("Renderer: refused picture size %dx%d", width, height);
        return nullptr;
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) {
        log("Renderer: cannot make a %dx%d picture (%s)", width, height, SDL_GetError());
        return nullptr;
    }
    auto impl = makeImpl(s, true);
    if (!impl) {
        SDL_FreeSurface(s);
        return nullptr;
    }
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

// Draws into a surface the caller keeps. It is not freed here and has to outlive the Renderer,
// which reads its size and pixels through the stored pointer.
std::unique_ptr<Renderer> Renderer::createForSurface(SDL_Surface* surface) {
    if (!surface) return nullptr;
    auto impl = makeImpl(surface, false);
    if (!impl) return nullptr;
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

int Renderer::width() const { return _impl->surface->w; }
int Renderer::height() const { return _impl->surface->h; }
void Renderer::setPictureLabelHook(PictureLabelHook hook) {
    _impl->labels = std::move(hook);
    // Art already made may carry the old labels.
    for (auto& e : _impl->art) _impl->destroyPicture(e.second);
    _impl->art.clear();
    _impl->artPixels = 0;
}
void Renderer::setClearColor(const Color3B& c) { _impl->clear = c; }
void Renderer::clearCaches() { _impl->clearCaches(); }

void Renderer::draw(Node* root) {
    Impl& m = *_impl;
    // Worked out anew for each draw, since the view's size or scale may have changed since the
    // last one.
    m.computeMapping();
    m.clips.clear();
    SDL_RenderSetClipRect(m.r, nullptr);
    SDL_SetRenderDrawColor(m.r, m.clear.r, m.clear.g, m.clear.b, 255);
    SDL_RenderClear(m.r);
    if (root) {
        RefPtr<Node> keep(root);
        AffineTransform parent;   // the root's parent space is the world
        // For a node inside a larger tree this puts it where it would appear in the full scene,
        // although its ancestors are not drawn.
        if (Node* p = root->getParent()) parent = p->getNodeToWorldTransform();
        // With both cascade flags false the opacity and colour passed here are not used, so a
        // drawn subtree shows its root's own values without those of its ancestors.
        m.visit(root, parent, 255, Color3B(255, 255, 255), false, false);
    }
    SDL_RenderSetClipRect(m.r, nullptr);
    // SDL collects drawing commands; flushing carries them out, so that pixel and savePng, which
    // read the surface directly, see the finished picture.
    SDL_RenderFlush(m.r);
}

Color4B Renderer::pixel(int x, int y) const {
    SDL_Surface* s = _impl->surface;
    // Positions outside the picture and surfaces of another pixel size read as fully transparent
    // black. The address below assumes four bytes per pixel.
    if (x < 0 || y < 0 || x >= s->w || y >= s->h || s->format->BytesPerPixel != 4) return Color4B(0, 0, 0, 0);
    SDL_LockSurface(s);
    Uint32 v = *reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4);
    SDL_UnlockSurface(s);
    Uint8 r, g, b, a;
    SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
    return Color4B(r, g, b, a);
}

Vec2 Renderer::designToPixel(const Vec2& p) const {
    // Usable without a draw before it, as the mapping is refreshed here too.
    _impl->computeMapping();
    return Vec2(p.x * _impl->sx + _impl->ox, float(_impl->surface->h) - (p.y * _impl->sy + _impl->oy));
}

Color4B Renderer::pixelAtDesign(const Vec2& p) const {
    Vec2 q = designToPixel(p);
    // floor and not a plain cast: -0.3 becomes -1 and counts as outside, while a cast would round
    // it to 0 and read the first pixel.
    return pixel(int(std::floor(q.x)), int(std::floor(q.y)));
}

bool Renderer::savePng(const std::string& path) const {
    SDL_Surface* s = _impl->surface;
    // The 24-bit copy has no alpha, so the saved picture is opaque whatever alpha the drawing left
    // in the surface.
    SDL_Surface* out = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB24, 0);
    if (!out) return false;
    int rc = IMG_SavePNG(out, path.c_str());
    SDL_FreeSurface(out);
    if (rc != 0) log("Renderer: cannot write %s (%s)", path.c_str(), IMG_GetError());
    return rc == 0;
}

} // namespace render
} // namespace engine
