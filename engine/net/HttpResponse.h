#pragma once
// The answer to one HttpRequest, handed to its callback on the main thread.
#include "engine/base/Ref.h"
#include "engine/net/HttpRequest.h"

#include <string>
#include <vector>

namespace engine {
namespace network {

class HttpResponse : public Ref {
public:
    explicit HttpResponse(HttpRequest* request) : _request(request) {}

    HttpRequest* getHttpRequest() const { return _request.get(); }

    // True only for a completed transfer with a 2xx status.
    bool isSucceed() const { return _succeeded; }
    // 0 when no answer arrived (refused, timed out, bad address).
    long getResponseCode() const { return _responseCode; }
    const std::vector<char>* getResponseData() const { return &_body; }
    std::string getResponseDataString() const { return std::string(_body.begin(), _body.end()); }
    const std::vector<char>* getResponseHeader() const { return &_headers; }
    // Why it failed; empty on success.
    const char* getErrorBuffer() const { return _error.c_str(); }

    void setSucceed(bool value) { _succeeded = value; }
    void setResponseCode(long code) { _responseCode = code; }
    void setResponseData(std::vector<char> body) { _body = std::move(body); }
    void setResponseHeader(std::vector<char> headers) { _headers = std::move(headers); }
    void setErrorBuffer(const std::string& error) { _error = error; }

private:
    RefPtr<HttpRequest> _request;
    bool _succeeded = false;
    long _responseCode = 0;
    std::vector<char> _body;
    std::vector<char> _headers;
    std::string _error;
};

} // namespace network
} // namespace engine
