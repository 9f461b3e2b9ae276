/*
 * Turns a picture request into a local file and hands the resulting sprite frame to a callback.
 * SendHttpRequest cleans the file name, registers the request with ImageNotificationCenter and
 * either posts its event at once or sends an HTTP GET. HttpRequestComplete writes the body to disk
 * and posts the same event, which makes the center load the file, drop the request and run the
 * callback. The event name ties both classes together, so a request must be registered before its
 * event is posted.
 */
#include "Classes/resource/ImageDownloader.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"
#include "engine/media/Texture.h"
#include "engine/net/HttpClient.h"

#include <algorithm>
#include <cctype>

imgstruct* imgstruct::create(const std::string& fileName, const std::string& eventName, engine::Node* node,
                             bool flag) {
    auto* r = new imgstruct();
    r->m_fileName = fileName;
    r->m_eventName = eventName;
    r->m_node = node;
    r->m_flag = flag;
    r->autorelease();
    return r;
}

namespace {
ImageNotificationCenter* s_sharedImageNotificationCenter = nullptr;
}  // namespace

ImageNotificationCenter* ImageNotificationCenter::getInstance() {
    if (!s_sharedImageNotificationCenter) s_sharedImageNotificationCenter = new ImageNotificationCenter();
    return s_sharedImageNotificationCenter;
}

void ImageNotificationCenter::destroyInstance() {
    if (!s_sharedImageNotificationCenter) return;
    delete s_sharedImageNotificationCenter;
    s_sharedImageNotificationCenter = nullptr;
}

std::string ImageNotificationCenter::addObserver(const char* fileName, engine::Node* node, bool flag) {
    // The number serves as map key and is also stored in the request, so imageLoaded can remove
    // the entry knowing only the request.
    std::string name = std::to_string(m_counter++);
    m_observers[name] = imgstruct::create(fileName ? fileName : "", name, node, flag);
    return name;
}

imgstruct* ImageNotificationCenter::getObserver(const char* name) const {
    if (!name) return nullptr;
    auto it = m_observers.find(name);
    return it == m_observers.end() ? nullptr : it->second.get();
}

void ImageNotificationCenter::postNotification(const char* name, engine::Ref*) {
    if (imgstruct* r = getObserver(name)) imageLoaded(r);
}

void ImageNotificationCenter::removeObserver(const char* name) {
    if (name) m_observers.erase(name);
}

void ImageNotificationCenter::imageLoaded(imgstruct* request) {
    engine::RefPtr<imgstruct> keep(request);   // survives its removal below
    // The frame is null when the file is absent or can't be decoded; the callback still runs and
    // has to cope with that.
    engine::RefPtr<engine::SpriteFrame> frame(ImageDownloader::getSpriteFromWriteablePath(request->getFileName().c_str()));
    // Removed before the callback runs, so posting the same name from inside it finds nothing and
    // the callback can't fire twice.
    removeObserver(request->getEventName().c_str());
    if (request->getCallback()) request->getCallback()(request->getNode(), frame.get(), request);
}

ImageDownloader* ImageDownloader::create() {
    auto* d = new ImageDownloader();
    d->autorelease();
    return d;
}

std::string ImageDownloader::safeFileName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    // Read as unsigned, bytes from 0x80 up aren't negative and pass the control character test, so
    // UTF-8 names keep their letters.
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f || c == ':')
            out.push_back('_');
        else
            out.push_back(static_cast<char>(c));
    }
    // Searches again from the start after each replacement, until no pair is left: "../a.png" is
    // ".._a.png" after the loop above and "__a.png" here, and "a...b" becomes "a_.b".
    for (size_t at; (at = out.find("..")) != std::string::npos;) out.replace(at, 2, "_");
    if (!out.empty() && out[0] == '.') out[0] = '_';
    // Shortened before the refusal test below, so that test judges the name that will really be
    // used.
    if (out.size() > 200) out.resize(200);
    std::string lower = out;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string settings = engine::UserDefault::kFileName;
    std::transform(settings.begin(), settings.end(), settings.begin(), [](unsigned char c) { return std::tolower(c); });
    // Compared in lower case, so "Credentials.TXT" is refused too. An empty result means refusal,
    // and callers must check for it before adding the writable path.
    if (lower == settings || lower == "credentials.txt" || lower.find(".part~") != std::string::npos) return "";
    return out;
}

engine::SpriteFrame* ImageDownloader::getSpriteFromWriteablePath(const char* fileName) {
    // Cleaned here as well because this method is public. A name that has already been through
    // safeFileName comes out unchanged.
    const std::string safe = safeFileName(fileName ? fileName : "");
    if (safe.empty()) return nullptr;
    const std::string full = engine::FileUtils::getInstance().getWritablePath() + safe;
    if (!engine::FileUtils::getInstance().isFileExist(full)) return nullptr;
    engine::RefPtr<engine::Image> image(engine::Image::create());
    if (!image->initWithImageFile(full)) return nullptr;
    engine::Texture2D* texture = engine::TextureCache::getInstance().addImage(image.get(), full);
    return texture ? engine::SpriteFrame::createWithTexture(texture) : nullptr;
}

void ImageDownloader::SendHttpRequest(ImageCallback callback, const char* url, engine::Node* node,
                                      std::string fileName) {
    // The file and event names are members that the answer reads later, so a downloader carries
    // one request at a time; use a new one for each picture. A refused name returns without
    // running the callback.
    m_fileName = safeFileName(fileName);
    if (m_fileName.empty()) {
        engine::log("ImageDownloader: refused picture file name");
        return;
    }
    auto& files = engine::FileUtils::getInstance();
    const bool exists = files.isFileExist(files.getWritablePath() + m_fileName);

    auto* center = ImageNotificationCenter::getInstance();
    m_eventName = center->addObserver(m_fileName.c_str(), node, false);
    center->getObserver(m_eventName.c_str())->setCallback(std::move(callback));

    // These cases answer inside this call, before SendHttpRequest returns. An existing file is
    // never fetched again, and with no node or URL and no file the callback gets a null frame.
    if (exists || !node || !url || !*url) {
        center->postNotification(m_eventName.c_str());
        return;
    }
    auto* request = engine::network::HttpRequest::create();
    request->setUrl(url);
    request->setRequestType(engine::network::HttpRequest::Type::GET);
    request->setTag(kTag);
    // The request holds the downloader until its answer is delivered.
    request->setResponseCallback(this, [this](engine::network::HttpClient* c, engine::network::HttpResponse* r) {
        HttpRequestComplete(c, r);
    });
    engine::network::HttpClient::getInstance()->send(request);
}

void ImageDownloader::HttpRequestComplete(engine::network::HttpClient*, engine::network::HttpResponse* response) {
    auto* center = ImageNotificationCenter::getInstance();
    if (!response || !response->isSucceed()) {
        // Nothing is announced; the request is dropped so its node is freed.
        engine::log("ImageDownloader: %s failed (%ld)", m_fileName.c_str(), response ? response->getResponseCode() : 0L);
        center->removeObserver(m_eventName.c_str());
        return;
    }
    const std::vector<char>* body = response->getResponseData();
    std::vector<uint8_t> bytes(body->begin(), body->end());
    auto& files = engine::FileUtils::getInstance();
    // The picture has to reach the disk before the event is posted, because imageLoaded reads it
    // from there and not from the response. A failed write drops the request without a callback.
    if (!files.writeDataToFile(bytes, files.getWritablePath() + m_fileName)) {
        engine::log("ImageDownloader: cannot write %s", m_fileName.c_str());
        center->removeObserver(m_eventName.c_str());
        return;
    }
    center->postNotification(m_eventName.c_str());
}
