#pragma once
#include "Classes/app/CState.h"

// Asks the server directory where the game server is; its answer moves on
// to the login state. Shows nothing of its own.
class CStateStart : public CState {
public:
    static CStateStart* sharedStateStart();
    // Drops the shared one; the next sharedStateStart() makes a fresh one (tests start clean).
    static void destroyInstance();
    void enter() override;

private:
    CStateStart() = default;
};
