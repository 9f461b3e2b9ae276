#pragma once
// The game's own reactions to going to the background and coming back.
class CGameManager {
public:
    static CGameManager* sharedPtr();
    // Drops the shared one; the next sharedPtr() makes a fresh one (tests start clean).
    static void destroyInstance();

    void enterBackground();
    // While the play state is on screen: the foreground notice (309), then
    // a fresh activity list (113).
    void enterForeground();

private:
    CGameManager() = default;
    static CGameManager* _gameManager;
};
