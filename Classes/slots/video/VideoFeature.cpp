/*
 * Passes bonus features to the opener registered through setOpener; openBonusWindow returns the
 * window it makes, or null when there is no machine, no opener or no window, which callers must
 * handle.
 */
#include "Classes/slots/video/VideoFeature.h"

#include "Classes/machine/CMachine.h"
#include "engine/base/Log.h"

namespace videofeature {
namespace {
Opener& opener() {
    static Opener o;
    return o;
}
}  // namespace

void setOpener(Opener o) { opener() = std::move(o); }

engine::Node* openBonusWindow(int machineIndex, CMachine* machine) {
    if (!machine) return nullptr;
    const int feature = machine->getFreeGameIndex();
    engine::Node* window = opener() ? opener()(machineIndex, feature, machine) : nullptr;
    if (!window) engine::log("Video machine %d: no bonus window for feature %d", machineIndex, feature);
    return window;
}

}  // namespace videofeature
