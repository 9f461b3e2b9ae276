#pragma once
// How the video screens reach the bonus windows: for a machine whose free
// game is pending (the selector after a trigger, the stored game when the
// machine is entered with its free game unfinished) the window to add to the
// screen's parent, and the hooks that give the shared spin cycle its balance
// window.
class CMachine;
class CWinNode;
namespace engine {
class Node;
}

// The selector of video machine 0-3 (null for other indexes).
CWinNode* bonusSelectorFor(int machineIndex);

// The window of a pending free game: the selector for feature 0; a feature
// whose game this client does not have ends on the machine's balance window
// (in a holder it takes away when it closes), so the player always gets back
// to the machine, and so do free spins whose last spin was played but whose
// balance never closed. Null for free spins with spins left (the screen runs
// them itself) and for no feature. The caller adds the window to the node that holds the screen.
engine::Node* openFreeGameWindow(int machineIndex, int feature, CMachine* machine);

// Gives the spin cycle its balance window and the video screens their
// bonus windows (the play state calls it).
void registerBonusFrame();
