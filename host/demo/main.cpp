// Headless engine demo: placeholder until the director exists.
#include "engine/base/Log.h"
#include <cstring>
#include <cstdio>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help")) {
            std::printf("usage: tidemarrow-demo\nRuns the headless engine demo.\n");
            return 0;
        }
    }
    engine::log("engine demo");
    return 0;
}
