#pragma once
// Puts every singleton of the engine and the game back to its program-start
// state after each test, so that a test executable run whole in one process
// behaves as one process per test does. The test main (TestMain.cpp) runs the
// resets after every test's TearDown; nothing else needs to call them.
//
// A new singleton registers its reset in ONE line, next to its neighbours:
//   engine/  -> tests/support/EngineResets.cpp
//   Classes/ -> tests/game/support/GameResets.cpp
// for example
//   TM_SINGLETON_RESET(Game, CPlayer::destroyInstance);
//   TM_SINGLETON_RESET(Game, [] { CWinGameMain::hooks() = LobbyHooks(); });
// Give the class a reset of its own first (a pointer singleton: a static
// destroyInstance() that drops it, so the next accessor call makes a fresh
// one; a value singleton: a reset() member back to the constructor's state).
//
// Stages run in this order; within a stage, in registration order.
#include <functional>

namespace engine {
namespace test {

enum class ResetStage {
    Threads,   // workers joined: nothing answers while the rest is taken down
    Scenes,    // director, timers, actions, touches and queued deliveries
    Game,      // the game core's singletons and hooks
    Engine,    // the engine's caches, stores and event bus, last
};

// Adds a reset; the name shows in the report when a reset throws.
void registerSingletonReset(ResetStage stage, const char* name, std::function<void()> reset);
// Runs every registered reset, stage by stage.
void resetSingletons();

struct SingletonResetRegistration {
    SingletonResetRegistration(ResetStage stage, const char* name, std::function<void()> reset) {
        registerSingletonReset(stage, name, std::move(reset));
    }
};

} // namespace test
} // namespace engine

#define TM_SINGLETON_RESET_CAT2(a, b) a##b
#define TM_SINGLETON_RESET_CAT(a, b) TM_SINGLETON_RESET_CAT2(a, b)
// TM_SINGLETON_RESET(Stage, callable): registers the callable at start-up.
#define TM_SINGLETON_RESET(stage, ...)                                                          \
    static const ::engine::test::SingletonResetRegistration TM_SINGLETON_RESET_CAT(            \
        tmSingletonReset_, __COUNTER__)(::engine::test::ResetStage::stage, #__VA_ARGS__, __VA_ARGS__)
