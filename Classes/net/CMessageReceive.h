#pragma once
// The one door every reply enters by: handleRev runs the row of the reply's
// command id, on the main thread, one message per call. Rows live in the
// table built in CMessageReceive.cpp; ids without a row are only logged.
#include <functional>
#include <unordered_map>

class CMessage;

class CMessageReceive {
public:
    using Handler = std::function<void(CMessage* message)>;

    static CMessageReceive* sharedMessageReceive();

    void handleRev(CMessage* message);

    // Adds or replaces a row (a handler with no row yet, or a test spy).
    void setHandler(short cmdId, Handler handler);
    bool hasHandler(short cmdId) const;

private:
    CMessageReceive();

    std::unordered_map<short, Handler> m_rows;
};
