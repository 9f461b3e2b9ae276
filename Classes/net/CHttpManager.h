#pragma once
// The game channel: every request is one HTTP POST to the game server, the
// answer body is a batch of replies. One worker thread carries the requests
// strictly one after another; the main thread takes one reply every 0.01 s
// and hands it to the dispatcher.
//
// Locks: s_sendMutex guards the send queue, s_recvMutex the receive queue,
// m_configMutex the address and time-out. No two are ever held together and
// the network call runs with none held.
#include "Classes/net/CMessage.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CHttpManager {
public:
    // Curl's own code for "the server answered with an HTTP error".
    static constexpr int kHttpErrorCode = 22;
    // An answer larger than this is abandoned while it arrives.
    static constexpr size_t kMaxAnswerBytes = 64 * 1024;

    static CHttpManager* sharedHttpManager();
    // Drops the shared one; the next sharedHttpManager() makes a fresh one (tests start clean).
    static void destroyInstance();

    // Takes the game server address from GameSetting, starts the worker and
    // the 0.01 s main-thread listener. Later calls do nothing.
    void start();
    // Queues a packed request; never blocks on the network.
    void sendMsg(CMessage message);
    // Front of the receive queue, or null when it is empty.
    std::unique_ptr<CMessage> recvMsg();
    // Main thread, every 0.01 s: dispatches at most one reply.
    void threadRevListener(float dt);

    void setServerUrl(const std::string& url);
    std::string getServerUrl() const;
    // Seconds, for both the connect and the total time-out. A value below 1
    // would switch curl's time-outs off and is ignored.
    void setTimeout(short seconds);
    short getTimeout() const;

    bool isStarted() const { return m_worker.joinable(); }
    // Command ids waiting in the send queue, oldest first.
    std::vector<short> getPendingCmdIds() const;
    // Stops and joins the worker after the request in flight (tests and an
    // orderly shutdown); start() may be called again afterwards.
    void stop();

    // Cuts a reply batch into unpacked replies: a count, then messages whose
    // first two bytes give their total length. Stops (logged) at a length
    // shorter than a reply header or longer than what is left; a message over
    // 1024 bytes is dropped and the rest still taken.
    static std::vector<std::unique_ptr<CMessage>> splitBatch(const unsigned char* data,
                                                             size_t size);

private:
    CHttpManager();

    void httpRun();
    void carryOut(const CMessage& request);
    void queueReplies(std::vector<std::unique_ptr<CMessage>> replies);

    std::deque<CMessage> m_sendQueue;
    std::deque<std::unique_ptr<CMessage>> m_recvQueue;
    std::string m_serverUrl;
    short m_timeout = 10;
    short m_curCmdId = 0;
    std::thread m_worker;

    static std::mutex s_sendMutex;
    static std::mutex s_recvMutex;
    mutable std::mutex m_configMutex;
    std::condition_variable m_sendReady;  // waits with s_sendMutex
    bool m_stopping = false;              // guarded by s_sendMutex

    // Keeps the session cookie the server sets across the per-request handles.
    void* m_share = nullptr;
    std::mutex m_shareMutex;
};
