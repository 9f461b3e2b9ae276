/*
 * Names the phases of a spin and gives two separate interfaces through which a machine screen can
 * be driven. The two classes overlap in several calls but have no common base, so a pointer to one
 * cannot stand for the other. A screen overrides just the calls it can serve.
 */
#pragma once
// What the reels' owner and the win presentation may ask of a machine
// screen. Every operation defaults to doing nothing.
#include <cstdint>
#include <utility>
#include <vector>

namespace engine {
class Ref;
}

// The cascade machine shows how the phases are used: it takes a spin click in SPIN_IDLE or
// SPIN_SPINNING, and accepts the end of the presentation in SPIN_SHOWING.
enum SPIN_STATUS : int32_t {
    SPIN_IDLE = 0,
    SPIN_REQUESTED = 1,
    SPIN_SPINNING = 2,
    SPIN_STOPPING = 3,
    SPIN_SHOWING = 4,
    SPIN_SHOWN = 5,
};

// Four-row screens.
class IWinSlot {
public:
    virtual ~IWinSlot() = default;
    virtual void setIconVisible(short row, short column, bool visible) {
        (void)row, (void)column, (void)visible;
    }
    virtual void setCoverPanel(bool visible) { (void)visible; }
    virtual void machineShowComplete(bool mayStop) { (void)mayStop; }
    virtual void setReelIcon(short reel, short row, short icon) { (void)reel, (void)row, (void)icon; }
    virtual void resetSpecial() {}
    virtual bool getIsBigWin() { return false; }

    // Despite its spelling this is an ordinary writable member, held per object.
    int32_t MACHINE_INDEX = 0;
};

// Video and classic screens.
class CWinMachine {
public:
    using DropCallback = void (*)(engine::Ref* target, int32_t value);
    virtual ~CWinMachine() = default;
    virtual void setIconVisible(short row, short column, bool visible) {
        (void)row, (void)column, (void)visible;
    }
    virtual void setCoverPanel(bool visible) { (void)visible; }
    virtual void machineShowComplete(bool mayStop) { (void)mayStop; }
    // This default never calls the callback, so a caller that waits for it needs a screen that
    // overrides the method.
    virtual void DropReelIcons(std::vector<std::pair<int32_t, int32_t>> cells, std::vector<uint8_t> icons,
                               engine::Ref* target, DropCallback callback, int32_t value) {
        (void)cells, (void)icons, (void)target, (void)callback, (void)value;
    }

    int32_t MACHINE_INDEX = 0;
};
