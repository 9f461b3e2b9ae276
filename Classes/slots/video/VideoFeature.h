#pragma once
// The hand-over from a video machine to its bonus windows. The bonus frame
// registers the opener; a screen asks it for the window of the machine's
// pending feature (the selector after a spin, the stored game on re-entry)
// and adds what it gets to its own parent.
#include <functional>

namespace engine {
class Node;
}
class CMachine;

namespace videofeature {

// feature: the machine's free-game index (0 selector, 1 to 3, 5, 6 games).
// Returns the window, its resume data already given, or null.
using Opener = std::function<engine::Node*(int machineIndex, int feature, CMachine* machine)>;

void setOpener(Opener opener);
// The bonus window for the machine's pending feature; null (logged) when
// this build has none for it.
engine::Node* openBonusWindow(int machineIndex, CMachine* machine);

}  // namespace videofeature
