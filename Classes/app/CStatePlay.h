#pragma once
#include "Classes/app/CState.h"

// The lobby, machines and panels live here. While it runs it sends the
// heartbeat that lets the server deliver news.
class CStatePlay : public CState {
public:
    static constexpr float kHeartbeatSeconds = 5.0f;

    static CStatePlay* sharedStatePlay();
    // The play state is the scene on screen (false before it was created).
    static bool isOnScreen();
    // Drops the shared one; the next sharedStatePlay() makes a fresh one (tests start clean).
    static void destroyInstance();

    void enter() override;
    void exit() override;
    void update(float dt) override;
    void reset();

    float getHeartbeatElapsed() const { return m_heartbeatElapsed; }

private:
    CStatePlay() = default;

    float m_heartbeatElapsed = 0.f;
};
