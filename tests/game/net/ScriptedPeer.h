/*
 * Requests are handled on httplib's threads while the test thread queues answers and reads the
 * record, so one mutex guards both lists. The constructor binds, starts the listening thread and
 * returns once the server is running, which makes url() usable from then on; the destructor stops
 * the server before joining that thread. A request is recorded before its scripted delay, so a
 * test can count it while the answer is still pending.
 */
#pragma once
// A small HTTP peer on a loopback port for the channel tests: it answers
// POSTs with scripted answers, in order (an empty batch once the script runs
// out), and records what it received.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tmtest {

struct PeerAnswer {
    int status = 200;
    // The explicit length matters: built from the literal alone, the string would end at the first
    // zero byte and the body would be empty.
    std::string body = std::string("\x00\x00", 2);
    int delayMs = 0;
    std::string setCookie;
};

struct PeerRequest {
    std::string body;
    std::string cookie;
    int maxInFlight = 0;  // requests in the handler when this one arrived, itself included
};

class ScriptedPeer {
public:
    ScriptedPeer() {
        _server.set_tcp_nodelay(true);
        _server.Post("/game", [this](const httplib::Request& req, httplib::Response& res) {
            // Raised on entry and lowered after the answer is filled in, so a request that arrives
            // during another's delay records 2.
            int inFlight = ++_inFlight;
            PeerAnswer answer;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                PeerRequest r;
                r.body = req.body;
                r.cookie = req.get_header_value("Cookie");
                r.maxInFlight = inFlight;
                _received.push_back(r);
                if (!_script.empty()) {
                    answer = _script.front();
                    _script.pop_front();
                }
            }
            // Sleeps after the lock is released; otherwise received() and other handlers would
            // wait out the delay too.
            if (answer.delayMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
            }
            res.status = answer.status;
            if (!answer.setCookie.empty()) res.set_header("Set-Cookie", answer.setCookie);
            res.set_content(answer.body, "application/octet-stream");
            --_inFlight;
        });
        // Binding comes before the thread starts, so _port already holds the system's choice.
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ~ScriptedPeer() {
        _server.stop();
        if (_thread.joinable()) _thread.join();
    }

    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/game"; }

    void answer(PeerAnswer a) {
        std::lock_guard<std::mutex> lock(_mutex);
        _script.push_back(std::move(a));
    }
    void answerBody(const std::string& body) {
        PeerAnswer a;
        a.body = body;
        answer(a);
    }

    std::vector<PeerRequest> received() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _received;
    }
    size_t receivedCount() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _received.size();
    }

private:
    httplib::Server _server;
    int _port = 0;
    std::thread _thread;
    mutable std::mutex _mutex;
    std::deque<PeerAnswer> _script;
    std::vector<PeerRequest> _received;
    std::atomic<int> _inFlight{0};
};

inline std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v & 0xFF));
    return s;
}

} // namespace tmtest
