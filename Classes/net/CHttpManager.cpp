/*
 * Posts queued messages to a server from a worker thread and hands the replies to the main thread.
 * sendMsg fills the send queue, httpRun takes one request at a time to carryOut, and splitBatch
 * and queueReplies fill the receive queue that threadRevListener empties. Apart from heartbeats, a
 * failed request travels the same way back as a locally built reply. Requests sent before start
 * simply wait in the queue.
 */
#include "Classes/net/CHttpManager.h"

#include "Classes/app/GameSetting.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/net/CommandIds.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scheduler.h"

#include <curl/curl.h>

#include <system_error>

std::mutex CHttpManager::s_sendMutex;
std::mutex CHttpManager::s_recvMutex;

namespace {

// Collects one answer. The flag separates the size limit from other causes of the same curl write
// error.
struct AnswerBody {
    std::string bytes;
    bool tooLarge = false;
};

// Curl may deliver an answer in many pieces, so the limit is tested against the running total:
// with 65000 bytes held, a piece of 1000 makes 66000, over 65536, and is refused whole. Returning
// anything but n ends the transfer.
size_t appendChunk(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<AnswerBody*>(user);
    size_t n = size * count;
    if (body->bytes.size() + n > CHttpManager::kMaxAnswerBytes) {
        body->tooLarge = true;
        return 0;  // curl stops with a write error
    }
    body->bytes.append(data, n);
    return n;
}

// One mutex serves whatever kind of data curl wants to lock, so the kind and the access mode are
// ignored and readers exclude each other too.
void lockShare(CURL*, curl_lock_data, curl_lock_access, void* user) {
    static_cast<std::mutex*>(user)->lock();
}

void unlockShare(CURL*, curl_lock_data, void* user) {
    static_cast<std::mutex*>(user)->unlock();
}

// unpack leaves the cursor behind the four header bytes, so two getInt calls give the code and
// then the command id. Code 28, for example, is stored as 00 00 00 1C.
std::unique_ptr<CMessage> transportFailure(int code, short cmdId) {
    // Laid out as a reply (length 12, command TransportFailure, int code, int
    // command id), so its handler reads it like any other.
    constexpr unsigned kind = static_cast<unsigned short>(cmd::in::TransportFailure);
    const uint32_t c = static_cast<uint32_t>(code);
    const uint32_t id = static_cast<uint32_t>(static_cast<int>(cmdId));
    const unsigned char bytes[12] = {
        0x00, 12, static_cast<unsigned char>(kind >> 8), static_cast<unsigned char>(kind & 0xff),
        static_cast<unsigned char>(c >> 24), static_cast<unsigned char>(c >> 16),
        static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c),
        static_cast<unsigned char>(id >> 24), static_cast<unsigned char>(id >> 16),
        static_cast<unsigned char>(id >> 8), static_cast<unsigned char>(id)};
    auto message = std::make_unique<CMessage>();
    message->setBytes(bytes, sizeof bytes);
    message->unpack();
    return message;
}

} // namespace

namespace {
CHttpManager* s_sharedCHttpManager = nullptr;
}  // namespace

// The pointer is tested and set without a lock, so the first call must not run alongside another.
CHttpManager* CHttpManager::sharedHttpManager() {
    if (!s_sharedCHttpManager) s_sharedCHttpManager = new CHttpManager();
    return s_sharedCHttpManager;
}

void CHttpManager::destroyInstance() {
    if (!s_sharedCHttpManager) return;
    s_sharedCHttpManager->stop();   // a joinable worker must not be destroyed
    // Comes after stop, when no request can still be using the share, and before the delete,
    // because curl's cleanup may call the lock functions on m_shareMutex.
    if (s_sharedCHttpManager->m_share) curl_share_cleanup(static_cast<CURLSH*>(s_sharedCHttpManager->m_share));
    delete s_sharedCHttpManager;
    s_sharedCHttpManager = nullptr;
}

CHttpManager::CHttpManager() {
    // Curl's global set-up runs once per process, even when the manager is destroyed and made
    // again.
    static std::once_flag curlInit;
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURLSH* share = curl_share_init();
    if (share) {
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lockShare);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlockShare);
        curl_share_setopt(share, CURLSHOPT_USERDATA, &m_shareMutex);
    }
    // May be null; carryOut then sends its requests without shared cookies.
    m_share = share;
}

void CHttpManager::start() {
    if (m_worker.joinable()) return;
    setServerUrl(GameSetting::getInstance()->getServer());
    {
        std::lock_guard<std::mutex> lock(s_sendMutex);
        // A previous stop left this true, and a new worker would return at once if it were not
        // cleared before the thread starts.
        m_stopping = false;
    }
    // On failure m_worker stays unjoinable and no listener is scheduled, so start can be tried
    // again.
    try {
        m_worker = std::thread(&CHttpManager::httpRun, this);
    } catch (const std::system_error& e) {
        engine::log("Thread start failed: %s", e.what());
        return;
    }
    engine::log("Thread start success");
    // Not a node: the listener runs whatever scene is on screen.
    engine::Director::getInstance()->getScheduler()->schedule(
        [this](float dt) { threadRevListener(dt); }, this, 0.01f, false, "threadRevListener");
}

// Waits for the request in flight, which can take until its time-out. Requests still queued stay
// there and go out after a later start on the same instance.
void CHttpManager::stop() {
    {
        std::lock_guard<std::mutex> lock(s_sendMutex);
        // Set under the mutex so the worker cannot test the flag, miss the notification and then
        // sleep through the join.
        m_stopping = true;
    }
    m_sendReady.notify_all();
    if (m_worker.joinable()) m_worker.join();
    engine::Director::getInstance()->getScheduler()->unschedule("threadRevListener", this);
}

void CHttpManager::sendMsg(CMessage message) {
    {
        std::lock_guard<std::mutex> lock(s_sendMutex);
        m_sendQueue.push_back(std::move(message));
    }
    m_sendReady.notify_one();
}

// The request in flight is not listed, as httpRun has already popped it.
std::vector<short> CHttpManager::getPendingCmdIds() const {
    std::lock_guard<std::mutex> lock(s_sendMutex);
    std::vector<short> ids;
    for (const auto& m : m_sendQueue) ids.push_back(m.getCmdId());
    return ids;
}

std::unique_ptr<CMessage> CHttpManager::recvMsg() {
    std::lock_guard<std::mutex> lock(s_recvMutex);
    if (m_recvQueue.empty()) return nullptr;
    std::unique_ptr<CMessage> front = std::move(m_recvQueue.front());
    m_recvQueue.pop_front();
    return front;
}

void CHttpManager::threadRevListener(float) {
    std::unique_ptr<CMessage> message = recvMsg();
    // The reply is destroyed when this function returns, so a handler must not keep the pointer.
    if (message) CMessageReceive::sharedMessageReceive()->handleRev(message.get());
}

void CHttpManager::setServerUrl(const std::string& url) {
    std::lock_guard<std::mutex> lock(m_configMutex);
    m_serverUrl = url;
}

std::string CHttpManager::getServerUrl() const {
    std::lock_guard<std::mutex> lock(m_configMutex);
    return m_serverUrl;
}

void CHttpManager::setTimeout(short seconds) {
    // Runs before the lock is taken, since getTimeout locks the same mutex and would deadlock
    // under it.
    if (seconds < 1) {
        engine::log("Http time-out %d ignored, keeping %d", seconds, getTimeout());
        return;
    }
    std::lock_guard<std::mutex> lock(m_configMutex);
    m_timeout = seconds;
}

short CHttpManager::getTimeout() const {
    std::lock_guard<std::mutex> lock(m_configMutex);
    return m_timeout;
}

void CHttpManager::httpRun() {
    for (;;) {
        CMessage request;
        {
            std::unique_lock<std::mutex> lock(s_sendMutex);
            m_sendReady.wait(lock, [this] { return m_stopping || !m_sendQueue.empty(); });
            // Stopping is tested before the queue is touched, so it wins over waiting requests.
            if (m_stopping) return;
            request = std::move(m_sendQueue.front());
            m_sendQueue.pop_front();
        }
        // The lock is released by now, so sendMsg does not wait for the network.
        carryOut(request);
    }
}

void CHttpManager::carryOut(const CMessage& request) {
    m_curCmdId = request.getCmdId();
    std::string url;
    long timeout = 10;
    {
        // Works on copies, so a new address or time-out applies from the next request on.
        std::lock_guard<std::mutex> lock(m_configMutex);
        url = m_serverUrl;
        timeout = m_timeout;
    }

    AnswerBody body;
    CURL* curl = curl_easy_init();
    if (!curl) {
        engine::log("Http ERROR: %d CMDID:%d", static_cast<int>(CURLE_FAILED_INIT), m_curCmdId);
        if (m_curCmdId != cmd::out::Heartbeat) {
            std::vector<std::unique_ptr<CMessage>> one;
            one.push_back(transportFailure(CURLE_FAILED_INIT, m_curCmdId));
            queueReplies(std::move(one));
        }
        return;
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // Curl keeps this pointer without copying the bytes, so the request must live until the
    // transfer ends; httpRun's local does.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.getBuffer());
    // The explicit size is needed because the packed header can hold zero bytes, where curl would
    // otherwise end the text.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.getSize()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendChunk);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // The session cookie from the login answer goes with every later request.
    if (m_share) {
        curl_easy_setopt(curl, CURLOPT_SHARE, static_cast<CURLSH*>(m_share));
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    }

    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    // Has to be read before the cleanup frees the handle. After a failed transfer the status stays
    // 0.
    if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    int failure = static_cast<int>(code);
    // Curl reports success for any completed exchange, so a 404 arrives here as CURLE_OK and
    // becomes code 22.
    if (code == CURLE_OK && (status < 200 || status > 299)) {
        // An error page is not a reply batch.
        engine::log("Http status %ld CMDID:%d", status, m_curCmdId);
        failure = kHttpErrorCode;
    }
    // Only logs: the refused piece already made curl return a write error, so the failure branch
    // below discards the partial body.
    if (body.tooLarge) {
        engine::log("Http answer over %zu bytes abandoned CMDID:%d", kMaxAnswerBytes, m_curCmdId);
    }

    if (failure != 0) {
        if (failure == CURLE_OPERATION_TIMEDOUT) {
            engine::log("Http ERROR: TIMEDOUT CMDID:%d", m_curCmdId);
        } else {
            engine::log("Http ERROR: %d CMDID:%d", failure, m_curCmdId);
        }
        // A lost heartbeat is not worth an alert; the next one follows soon.
        if (m_curCmdId != cmd::out::Heartbeat) {
            std::vector<std::unique_ptr<CMessage>> one;
            one.push_back(transportFailure(failure, m_curCmdId));
            queueReplies(std::move(one));
        }
        return;
    }

    // An empty body gives no replies and no log line.
    queueReplies(splitBatch(reinterpret_cast<const unsigned char*>(body.bytes.data()),
                            body.bytes.size()));
}

void CHttpManager::queueReplies(std::vector<std::unique_ptr<CMessage>> replies) {
    if (replies.empty()) return;
    // The whole batch becomes visible to the main thread at once.
    std::lock_guard<std::mutex> lock(s_recvMutex);
    for (auto& r : replies) m_recvQueue.push_back(std::move(r));
}

// Each length counts its own two bytes. For messages of 6 and 8 bytes, pos goes from 2 to 8 to 16.
// Bytes after the last counted message are ignored.
std::vector<std::unique_ptr<CMessage>> CHttpManager::splitBatch(const unsigned char* data,
                                                                size_t size) {
    std::vector<std::unique_ptr<CMessage>> out;
    if (size == 0 || !data) return out;
    if (size < 2) {
        engine::log("Http batch of %zu byte has no count", size);
        return out;
    }
    // The count is signed on the wire: FF FF reads as -1 and is refused below.
    int count = static_cast<short>((data[0] << 8) | data[1]);
    if (count < 0) {
        engine::log("Http batch count %d refused", count);
        return out;
    }
    size_t pos = 2;
    for (int i = 0; i < count; ++i) {
        // Cannot wrap, because a length above what is left ends the loop before pos moves.
        size_t left = size - pos;
        if (left < 2) {
            engine::log("Http batch ends after %d of %d messages", i, count);
            break;
        }
        size_t length = (static_cast<size_t>(data[pos]) << 8) | data[pos + 1];
        // The lower bound also keeps the loop moving, since a length of 0 would leave pos where it
        // is.
        if (length < static_cast<size_t>(CMessage::kReplyHeaderSize) || length > left) {
            engine::log("Http batch message %d has length %zu with %zu bytes left; rest dropped",
                        i, length, left);
            break;
        }
        if (length > static_cast<size_t>(CMessage::kCapacity)) {
            engine::log("Http batch message %d of %zu bytes dropped", i, length);
            // The length fits the batch, so the next message's start is still known and the loop
            // can go on.
            pos += length;
            continue;
        }
        auto message = std::make_unique<CMessage>();
        message->setBytes(data + pos, length);
        message->unpack();
        out.push_back(std::move(message));
        pos += length;
    }
    return out;
}
