#pragma once
// The third video machine's bonus windows as one front: their singletons,
// whether any of them runs, and the decoding of their inbound messages.
// Only the selector exists in this client so far; the artifact, chariot,
// crown, olive and ordeal windows join here when they are built.
class CMessage;
class CWinPoseidonGameSelect;
class CWinPoseidonGameSelectInterface;

class GUIFacadeThird {
public:
    static CWinPoseidonGameSelect* getCWinCWinPoseidonGameSelect();
    // True while any of the third machine's bonus windows is in the running
    // scene, the selector included.
    static bool isAnyFreeGameRunning();
};

class GUIFacadeThirdHanlder {
public:
    // The selector seen through its message interface; null when it was
    // never made.
    static CWinPoseidonGameSelectInterface* getUIPoseidonGameSelect();
};

// Reply 32: char box, char kind, char extra, for the selector.
void parsePoseidonGameSelectMsg(CMessage* message);
