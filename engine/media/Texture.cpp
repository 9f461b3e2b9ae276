#include "engine/media/Texture.h"

#include "engine/base/Log.h"
#include "engine/media/Content.h"
#include "engine/media/ImageInfo.h"

namespace engine {

Image* Image::create() {
    auto* i = new Image();
    i->autorelease();
    return i;
}

bool Image::initWithImageData(const uint8_t* data, size_t size) {
    ImageInfo info;
    _width = _height = 0;
    _png = false;
    if (!readImageInfo(data, size, info)) return false;
    _width = info.width;
    _height = info.height;
    _png = info.format == ImageFormat::Png;
    return true;
}

bool Image::initWithImageFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!content::readBytes(path, bytes)) {
        _width = _height = 0;
        return false;
    }
    return initWithImageData(bytes);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture) {
    return createWithTexture(texture, texture ? Rect(Vec2(), texture->getContentSize()) : Rect());
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect) {
    if (!texture) return nullptr;
    auto* f = new SpriteFrame();
    f->_texture = texture;
    f->_rect = rect;
    f->autorelease();
    return f;
}

TextureCache& TextureCache::getInstance() {
    static TextureCache* c = new TextureCache();
    return *c;
}

Texture2D* TextureCache::addImage(const std::string& path) {
    auto it = _textures.find(path);
    if (it != _textures.end()) return it->second.get();
    auto tex = adoptRef(new Texture2D());
    tex->_path = path;
    std::vector<uint8_t> bytes;
    ImageInfo info;
    if (!content::readBytes(path, bytes)) {
        MissingContent::getInstance().report(path, "picture");
        tex->_placeholder = true;
    } else if (!readImageInfo(bytes, info)) {
        if (MissingContent::getInstance().report(path, "picture"))
            log("picture %s is not a PNG or JPEG; using a placeholder", path.c_str());
        tex->_placeholder = true;
    }
    tex->_size = tex->_placeholder ? Size(Texture2D::kPlaceholderSide, Texture2D::kPlaceholderSide)
                                   : Size(float(info.width), float(info.height));
    Texture2D* raw = tex.get();
    _textures[path] = tex;
    return raw;
}

Texture2D* TextureCache::addImageFromData(const std::string& key, const std::vector<uint8_t>& data) {
    ImageInfo info;
    if (!readImageInfo(data, info)) {
        log("picture %s: data is not a PNG or JPEG", key.c_str());
        return nullptr;
    }
    auto tex = adoptRef(new Texture2D());
    tex->_path = key;
    tex->_size = Size(float(info.width), float(info.height));
    Texture2D* raw = tex.get();
    _textures[key] = tex;
    return raw;
}

Texture2D* TextureCache::addImage(const Image* image, const std::string& key) {
    if (!image || !image->isValid()) return nullptr;
    auto tex = adoptRef(new Texture2D());
    tex->_path = key;
    tex->_size = Size(float(image->getWidth()), float(image->getHeight()));
    Texture2D* raw = tex.get();
    _textures[key] = tex;
    return raw;
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
    auto it = _textures.find(key);
    return it == _textures.end() ? nullptr : it->second.get();
}

void TextureCache::removeTextureForKey(const std::string& key) { _textures.erase(key); }

void TextureCache::removeAllTextures() { _textures.clear(); }

} // namespace engine
