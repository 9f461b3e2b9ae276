#pragma once
// One asynchronous HTTP request. Built and sent on the main thread; the
// client copies what the transfer needs, so the worker never touches it.
#include "engine/base/Ref.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {
namespace network {

class HttpClient;
class HttpResponse;

using HttpCallback = std::function<void(HttpClient*, HttpResponse*)>;

class HttpRequest : public Ref {
public:
    enum class Type { GET, POST };

    // Autoreleased; the client keeps it alive while it is pending.
    static HttpRequest* create();
    HttpRequest() = default;

    void setUrl(const std::string& url) { _url = url; }
    const std::string& getUrl() const { return _url; }

    void setRequestType(Type type) { _type = type; }
    Type getRequestType() const { return _type; }

    // "Name: value" lines.
    void setHeaders(const std::vector<std::string>& headers) { _headers = headers; }
    const std::vector<std::string>& getHeaders() const { return _headers; }

    void setRequestData(const char* data, size_t size);
    const std::vector<char>& getRequestData() const { return _body; }

    void setTag(const std::string& tag) { _tag = tag; }
    const std::string& getTag() const { return _tag; }

    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }

    void setResponseCallback(HttpCallback callback);
    // The request holds a reference to target, so an autoreleased callback
    // owner survives until its answer has been delivered.
    void setResponseCallback(Ref* target, HttpCallback callback);
    const HttpCallback& getResponseCallback() const { return _callback; }
    Ref* getTarget() const { return _target.get(); }

private:
    std::string _url;
    Type _type = Type::GET;
    std::vector<std::string> _headers;
    std::vector<char> _body;
    std::string _tag;
    void* _userData = nullptr;
    HttpCallback _callback;
    RefPtr<Ref> _target;
};

} // namespace network
} // namespace engine
