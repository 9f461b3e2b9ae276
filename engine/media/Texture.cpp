#include "engine/media/Texture.h"

#include "engine/base/Log.h"
#include "engine/media/Content.h"
#include "engine/media/ImageInfo.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

namespace engine {

Image* Image::create() {
    auto* i = new Image();
    i->autorelease();
    return i;
}

// Old values are cleared first, so a failed call on an image that was valid before leaves
// isValid() false.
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
    // The empty Rect only avoids reading a size from a null texture; the overload called here then
    // returns null.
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
    // Allocated once and not deleted, so the cache stays usable while other statics are destroyed
    // at exit.
    static TextureCache* c = new TextureCache();
    return *c;
}

Texture2D* TextureCache::addImage(const std::string& path) {
    auto it = _textures.find(path);
    // A hit is returned as it stands, placeholders included: a picture that turns up later is seen
    // only once its key has been removed.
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
    // info holds a picture's size only when both steps above succeeded, so a placeholder must not
    // read it.
    tex->_size = tex->_placeholder ? standInSize(path) : Size(float(info.width), float(info.height));
    Texture2D* raw = tex.get();
    _textures[path] = tex;
    return raw;
}

// Unlike loading by path, this replaces a texture already stored under the key; frames made from
// the old one keep it.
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

Size TextureCache::standInSize(const std::string& path) {
    if (!_standInSizesRead) readStandInSizes();
    auto it = _standInSizes.find(path);
    if (it != _standInSizes.end()) return it->second;
    return Size(Texture2D::kPlaceholderSide, Texture2D::kPlaceholderSide);
}

bool TextureCache::isStandInFrame(const std::string& path) {
    if (!_standInSizesRead) readStandInSizes();
    return _standInFrames.count(path) != 0;
}

// {"version": 1, "sizes": {"ui/x.png": [w, h], "ui/f.png": {"size": [w, h],
// "frame": true}}}: the size each picture has when it is there, so that its
// stand-in takes the same room. A bad entry is logged and left out; the
// rest still count.
void TextureCache::readStandInSizes() {
    // Set before reading, so a missing or malformed list is not opened again at each lookup.
    _standInSizesRead = true;
    _standInSizes.clear();
    _standInFrames.clear();
    const char* file = Texture2D::kStandInSizesFile;
    std::string text;
    if (!content::readText(file, text)) return;
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError()) {
        log("%s: not JSON at offset %u: %s", file, unsigned(doc.GetErrorOffset()),
            rapidjson::GetParseError_En(doc.GetParseError()));
        return;
    }
    if (!doc.IsObject() || !doc.HasMember("sizes") || !doc["sizes"].IsObject()) {
        log("%s: needs an object \"sizes\"", file);
        return;
    }
    // The version may be left out, but if present it must be the integer 1; 1.0 or "1" drops the
    // whole list.
    if (doc.HasMember("version") && !(doc["version"].IsInt() && doc["version"].GetInt() == 1)) {
        log("%s: \"version\" must be 1", file);
        return;
    }
    constexpr double kMaxSide = 4096;
    for (auto& m : doc["sizes"].GetObject()) {
        // sv points at the value to check as [w, h]; null marks the entry as bad.
        const rapidjson::Value* sv = &m.value;
        bool frame = false;
        if (m.value.IsObject()) {
            sv = m.value.HasMember("size") ? &m.value["size"] : nullptr;
            if (m.value.HasMember("frame")) {
                if (!m.value["frame"].IsBool()) sv = nullptr;
                else frame = m.value["frame"].GetBool();
            }
            // Refuses unknown keys: {"size": [8, 8], "scale": 2} has two members but no "frame",
            // so one is expected and the entry is dropped.
            if (m.value.MemberCount() != (m.value.HasMember("frame") ? 2u : 1u)) sv = nullptr;
        }
        // The tests run left to right, so nothing is indexed before it is known to be an array of
        // two. Fractions pass: [0.5, 4096] is accepted, [0, 10] is not.
        const bool ok = sv != nullptr && [&] {
            const auto& v = *sv;
            return v.IsArray() && v.Size() == 2 && v[0].IsNumber() && v[1].IsNumber() && v[0].GetDouble() > 0 &&
                   v[1].GetDouble() > 0 && v[0].GetDouble() <= kMaxSide && v[1].GetDouble() <= kMaxSide;
        }();
        if (!ok) {
            log("%s: %s: a size is [w, h] or {\"size\": [w, h], \"frame\": bool}, each side above 0 and at most 4096",
                file, m.name.GetString());
            continue;
        }
        const auto& v = *sv;
        if (frame) _standInFrames.insert(m.name.GetString());
        _standInSizes[m.name.GetString()] = Size(float(v[0].GetDouble()), float(v[1].GetDouble()));
    }
}

void TextureCache::removeTextureForKey(const std::string& key) { _textures.erase(key); }

void TextureCache::removeAllTextures() { _textures.clear(); }

} // namespace engine
