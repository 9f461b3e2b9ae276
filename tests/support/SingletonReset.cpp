/*
 * Collects named reset callables at start-up and replays them by stage, turning a reset that
 * throws into a test failure so that the remaining ones still run.
 */
#include "tests/support/SingletonReset.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

namespace engine {
namespace test {

namespace {
struct Entry {
    ResetStage stage;
    std::string name;
    std::function<void()> reset;
};

std::vector<Entry>& registry() {
    // Built on first use, because static objects in other files register in no fixed order.
    static std::vector<Entry> entries;
    return entries;
}
} // namespace

void registerSingletonReset(ResetStage stage, const char* name, std::function<void()> reset) {
    if (reset) registry().push_back({stage, name ? name : "", std::move(reset)});
}

void resetSingletons() {
    for (ResetStage stage : {ResetStage::Threads, ResetStage::Scenes, ResetStage::Game, ResetStage::Engine}) {
        // Rescanning the whole list for each stage keeps registration order without sorting.
        for (const Entry& e : registry()) {
            if (e.stage != stage) continue;
            try {
                e.reset();
            } catch (const std::exception& ex) {
                ADD_FAILURE() << "singleton reset " << e.name << " threw: " << ex.what();
            } catch (...) {
                ADD_FAILURE() << "singleton reset " << e.name << " threw";
            }
        }
    }
}

} // namespace test
} // namespace engine
