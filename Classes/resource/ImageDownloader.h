#pragma once
// Remote pictures (profile and reward pictures): fetched once into a file
// under the writable path, then loaded from that file and handed to the
// window that asked, together with the node the picture belongs to.
#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

#include <functional>
#include <map>
#include <string>

namespace engine {
class SpriteFrame;
namespace network {
class HttpClient;
class HttpResponse;
}
}

class imgstruct;
using ImageCallback = std::function<void(engine::Node* node, engine::SpriteFrame* frame, imgstruct* request)>;

// One pending request.
class imgstruct : public engine::Ref {
public:
    static imgstruct* create(const std::string& fileName, const std::string& eventName, engine::Node* node, bool flag);
    const std::string& getFileName() const { return m_fileName; }
    const std::string& getEventName() const { return m_eventName; }
    engine::Node* getNode() const { return m_node.get(); }
    bool getFlag() const { return m_flag; }
    void setCallback(ImageCallback cb) { m_callback = std::move(cb); }
    const ImageCallback& getCallback() const { return m_callback; }

private:
    imgstruct() = default;
    std::string m_fileName;
    std::string m_eventName;
    engine::RefPtr<engine::Node> m_node;   // kept while pending
    bool m_flag = false;
    ImageCallback m_callback;
};

class ImageNotificationCenter {
public:
    static ImageNotificationCenter* getInstance();
    // Drops the shared one; the next getInstance() makes a fresh one (tests start clean).
    static void destroyInstance();

    // A new request under the next event name ("0", "1", ...).
    std::string addObserver(const char* fileName, engine::Node* node, bool flag);
    void postNotification(const char* name, engine::Ref* object = nullptr);
    void removeObserver(const char* name);
    imgstruct* getObserver(const char* name) const;
    size_t observerCount() const { return m_observers.size(); }
    void imageLoaded(imgstruct* request);

private:
    ImageNotificationCenter() = default;
    unsigned m_counter = 0;
    std::map<std::string, engine::RefPtr<imgstruct>> m_observers;
};

class ImageDownloader : public engine::Ref {
public:
    static constexpr const char* kTag = "GET IMAGE";

    static ImageDownloader* create();

    // fileName comes from the server or a social profile: it is reduced to
    // one safe file name before anything is read or written. The node may
    // be null (the callback then runs at once).
    void SendHttpRequest(ImageCallback callback, const char* url, engine::Node* node, std::string fileName);
    template <class T>
    void SendHttpRequest(T* target, void (T::*method)(engine::Node*, engine::SpriteFrame*, imgstruct*),
                         const char* url, engine::Node* node, std::string fileName) {
        SendHttpRequest([target, method](engine::Node* n, engine::SpriteFrame* f,
                                         imgstruct* r) { (target->*method)(n, f, r); },
                        url, node, std::move(fileName));
    }
    void HttpRequestComplete(engine::network::HttpClient* client, engine::network::HttpResponse* response);

    const std::string& getFileName() const { return m_fileName; }
    const std::string& getEventName() const { return m_eventName; }

    // One file name with no directory part: separators, control characters
    // and ".." are replaced, a leading dot is too, and the engine's own
    // settings files are refused. Empty when nothing usable is left.
    static std::string safeFileName(const std::string& name);
    static engine::SpriteFrame* getSpriteFromWriteablePath(const char* fileName);

private:
    ImageDownloader() = default;
    std::string m_fileName;
    std::string m_eventName;
};
