#pragma once
// How the slot screens reach the bonus windows: the selector a trigger
// opens, the window a machine re-opens when it is entered with its free game
// unfinished, and the hooks that give the shared spin cycle its balance
// window.
class CWinNode;
namespace engine {
class Node;
}

// The selector of video machine 0-3 (null for other indexes).
CWinNode* bonusSelectorFor(int machineIndex);

// Called by a video screen on enter, before its layout: when the machine's
// record (the catalogue's, from 102 or the last spin) says its free game is unfinished, adds the bonus window its free-game index names
// to parent (the node that holds the screen) and returns true. Free spins
// with spins left are not opened here: the screen restarts them itself.
// A free game whose window this client does not have ends on its balance
// window, so the player always gets back to the machine.
bool resumeFreeGame(int machineIndex, engine::Node* parent);

// Gives the shared spin cycle its balance window (the play state calls it).
void registerBonusFrame();
