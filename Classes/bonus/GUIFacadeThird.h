#pragma once
// The third video machine's bonus windows as one front: their singletons,
// whether any of them runs, and the decoding of their inbound messages.
class CMessage;
class CWinGiantCrown;
class CWinGoddessOliver;
class CWinGoddessOrdeal;
class CWinGoldChariot;
class CWinGoldChariotInterface;
class CWinPoseidonArtifact;
class CWinPoseidonArtifactInterface;
class CWinPoseidonGameSelect;
class CWinPoseidonGameSelectInterface;

class GUIFacadeThird {
public:
    static CWinGoldChariot* getCWinGoldChariot();
    static CWinPoseidonArtifact* getCWinPoseidonArtifact();
    static CWinPoseidonGameSelect* getCWinCWinPoseidonGameSelect();
    static CWinGoddessOliver* getCWinGoddessOliver();
    static CWinGiantCrown* getCWinGiantCrown();
    static CWinGoddessOrdeal* getCWinGoddessOrdeal();
    // True while any of the third machine's bonus windows is in the running
    // scene, the selector included.
    static bool isAnyFreeGameRunning();
};

class GUIFacadeThirdHanlder {
public:
    // The windows seen through their message interfaces; null when never made.
    static CWinGoldChariotInterface* getUIGoldChariot();
    static CWinPoseidonArtifactInterface* getUIPoseidonArtifact();
    static CWinPoseidonGameSelectInterface* getUIPoseidonGameSelect();
    // Replies 33, 34, 35 and 36, read and handed to their window.
    static void parseGoddessOliverMsg(CMessage* message);
    static void parseGiantCrownMsg(CMessage* message);
    static void parseGoddessOrdealMsg(CMessage* message);
    static void parseBetValueMsg(CMessage* message);
};

// Reply 30: char chest, char kind, int pickWin, int total, for the artifact.
void parsePoseidonArtifactMsg(CMessage* message);
// Reply 31: char cell, char multiplier, int pickWin, char kind, int total.
void parsegoldChariotMsg(CMessage* message);
// Reply 32: char box, char kind, char extra, for the selector.
void parsePoseidonGameSelectMsg(CMessage* message);
