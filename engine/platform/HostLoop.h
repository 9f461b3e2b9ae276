#pragma once
// The desktop host's run loop: the same entry the Java renderer uses, then
// the director's frames.
#include <atomic>
#include <iosfwd>
#include <string>

namespace engine {

struct HostOptions {
    int width = 1920;
    int height = 1080;
    unsigned long frames = 0;  // 0: until stop is raised
    bool realtime = true;      // wait for each frame's time; false: back to back
    bool window = false;       // --window: the program shows the frames in a window
};

// Calls rendererInit(width, height), then runs frames. 0 when the frames ran,
// 1 when no application could be launched.
int runHostLoop(const HostOptions& options, const std::atomic<bool>* stop = nullptr);

// Command line for hosts: --width, --height, --frames, --fast, --help.
// Returns -1 to go on; otherwise the exit code (0 after --help, 2 on a bad
// argument, with the reason written to err).
int parseHostOptions(int argc, const char* const* argv, HostOptions& options, std::ostream& out,
                     std::ostream& err);

} // namespace engine
