#pragma once
// Headless textures: a picture's name and pixel size. A picture that is not
// there stands in as a placeholder (logged once) of the size the content's
// list "picture_sizes.json" gives it, else 64 × 64.
#include "engine/base/Ref.h"
#include "engine/base/Types.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine {

// A decoded picture (headless: its format and size). Missing or bad data
// gives false and leaves the image empty.
class Image : public Ref {
public:
    static Image* create();   // autoreleased
    bool initWithImageFile(const std::string& path);
    bool initWithImageData(const uint8_t* data, size_t size);
    bool initWithImageData(const std::vector<uint8_t>& data) { return initWithImageData(data.data(), data.size()); }
    bool isValid() const { return _width > 0; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    bool isPng() const { return _png; }
    bool isJpeg() const { return _width > 0 && !_png; }

private:
    Image() = default;
    int _width = 0, _height = 0;
    bool _png = false;
};

class Texture2D : public Ref {
public:
    static constexpr float kPlaceholderSide = 64.f;
    // The list of stand-in sizes, found like any other content file.
    static constexpr const char* kStandInSizesFile = "picture_sizes.json";

    const std::string& getPath() const { return _path; }
    Size getContentSize() const { return _size; }
    int getPixelsWide() const { return int(_size.width); }
    int getPixelsHigh() const { return int(_size.height); }
    // True when the picture was missing or unreadable.
    bool isPlaceholder() const { return _placeholder; }

private:
    friend class TextureCache;
    Texture2D() = default;
    std::string _path;
    Size _size;
    bool _placeholder = false;
};

// A rectangle of a texture.
class SpriteFrame : public Ref {
public:
    static SpriteFrame* createWithTexture(Texture2D* texture);                 // whole picture
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
    Texture2D* getTexture() const { return _texture.get(); }
    const Rect& getRect() const { return _rect; }
    Size getOriginalSize() const { return _rect.size; }

private:
    SpriteFrame() = default;
    RefPtr<Texture2D> _texture;
    Rect _rect;
};

// Textures by path, kept until removed (preloaded pictures stay for the run).
class TextureCache {
public:
    static TextureCache& getInstance();

    // Never null: a missing picture gives its placeholder.
    Texture2D* addImage(const std::string& path);
    // Pictures decoded from downloaded bytes; null when the bytes are not a
    // PNG or JPEG (nothing is cached then).
    Texture2D* addImageFromData(const std::string& key, const std::vector<uint8_t>& data);
    // A texture of a decoded image under key; null for an invalid image.
    Texture2D* addImage(const Image* image, const std::string& key);
    Texture2D* getTextureForKey(const std::string& key) const;
    bool hasTexture(const std::string& key) const { return _textures.count(key) != 0; }
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();
    // GL context re-creation: headless, only counted.
    void reloadAllTextures() { ++_reloads; }
    // Back to an empty cache with no reloads counted (tests start clean).
    void reset() {
        _textures.clear();
        _reloads = 0;
        _standInSizes.clear();
        _standInFrames.clear();
        _standInSizesRead = false;
    }
    // The size a missing picture stands in at: its entry in the stand-in
    // list (read on first use), else 64 x 64.
    Size standInSize(const std::string& path);
    // True when the list marks the picture as a frame drawn over others
    // (its stand-in is then drawn as a border with a clear middle).
    bool isStandInFrame(const std::string& path);
    int reloadCount() const { return _reloads; }
    size_t size() const { return _textures.size(); }

private:
    void readStandInSizes();

    std::map<std::string, RefPtr<Texture2D>> _textures;
    int _reloads = 0;
    std::map<std::string, Size> _standInSizes;
    std::set<std::string> _standInFrames;
    bool _standInSizesRead = false;
};

} // namespace engine
