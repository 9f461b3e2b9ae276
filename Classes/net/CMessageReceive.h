#pragma once
// The one door every reply enters by: handleRev runs the row of the reply's
// command id, on the main thread, one message per call. Rows live in the
// table built in CMessageReceive.cpp; ids without a row are only logged.
#include <functional>
#include <string>
#include <unordered_map>

class ActivityData;
class CMessage;

class CMessageReceive {
public:
    using Handler = std::function<void(CMessage* message)>;
    // Sees each reply before its row runs (a copy, positioned at the payload).
    using Observer = std::function<void(const CMessage& message)>;

    static CMessageReceive* sharedMessageReceive();
    // Drops the shared one; the next sharedMessageReceive() makes a fresh one (tests start clean).
    static void destroyInstance();

    void handleRev(CMessage* message);

    // Adds or replaces a row (a handler with no row yet, or a test spy).
    void setHandler(short cmdId, Handler handler);
    bool hasHandler(short cmdId) const;
    void setObserver(Observer observer) { m_observer = std::move(observer); }

    // The alert of 307, 308 and 400: detached first so a second one
    // replaces the first; shown in the desktop's tips layer while the desktop
    // runs, else over the login state (the login state first when
    // loginFirst), else not at all.
    // What an activity page without a window of its own says when tapped:
    // its text (or that it is on) and, when the detail gives it, the time left.
    static std::string activityText(const ActivityData& a);
    static void showAlert(int type, const char* text, bool loginFirst);

    // A login answer is a login only once its player record was read: the
    // login request clears the mark, a readable reply 101 sets it, and the
    // machine list (102) enters the play state only with it set.
    void expectLoginRecord() { m_loginRecordRead = false; }
    bool isLoginRecordRead() const { return m_loginRecordRead; }
    static constexpr const char* kLoginFailedText = "login failed: the player record did not arrive";

private:
    CMessageReceive();
    void addVipAndActivityRows();

    std::unordered_map<short, Handler> m_rows;
    Observer m_observer;
    bool m_loginRecordRead = false;
};
