/*
 * Drives the application life cycle from outside: renderer start-up, background and foreground
 * changes, the host loop and its command line. A probe application writes every callback it
 * receives into a journal that belongs to the fixture, and the tests compare that journal with the
 * state of the director. The fixture registers a factory, and the first valid rendererInit call
 * uses it to create and launch the application; later calls only restore graphics state and
 * announce the return to the foreground. Director, event bus and caches are shared by the whole
 * process, so the fixture resets or unregisters what it touched around each test.
 */
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/base/MainThread.h"
#include "engine/media/Shader.h"
#include "engine/media/Texture.h"
#include "engine/platform/Application.h"
#include "engine/platform/HostLoop.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

using engine::Director;

namespace {

// Kept outside the application object so that the records survive when the application is
// destroyed or replaced.
struct Journal {
    std::vector<std::string> calls;
    // Raised by the constructor, so it reveals a second use of the factory even if no callback
    // follows.
    int created = 0;
    bool launchResult = true;
    engine::Size viewSizeAtLaunch;
    // Both flags start at the opposite of the expected value, so a callback that never runs makes
    // the test fail.
    bool animatingAtBackground = true;
    bool animatingAtForeground = false;
};

class ProbeApp : public engine::Application {
public:
    explicit ProbeApp(Journal* j) : j(j) { ++j->created; }
    bool applicationDidFinishLaunching() override {
        j->calls.push_back("launch");
        Director* director = Director::getInstance();
        // Without a view there is no size to read, and the recorded size then keeps its default.
        if (director->getOpenGLView()) {
            j->viewSizeAtLaunch = director->getWinSize();
        }
        director->setAnimationInterval(1.0 / 30.0);
        // The scene is started even when the launch is going to report failure, so a false result
        // alone does not mean that nothing is running.
        director->runWithScene(engine::Scene::create());
        return j->launchResult;
    }
    void applicationDidEnterBackground() override {
        j->calls.push_back("background");
        // Sampled inside the callback to pin down the order: frames have already stopped when the
        // application hears of the background, and have already resumed when it hears of the
        // foreground.
        j->animatingAtBackground = Director::getInstance()->isAnimating();
    }
    void applicationWillEnterForeground() override {
        j->calls.push_back("foreground");
        j->animatingAtForeground = Director::getInstance()->isAnimating();
    }
    Journal* j;
};

class AppShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::MainThreadQueue::getInstance().markMainThread();
        Director::getInstance()->reset();
        // The factory and the observer below both capture the fixture, so TearDown has to remove
        // them before the fixture is destroyed.
        engine::setApplicationFactory([this] { return std::make_unique<ProbeApp>(&journal); });
        engine::EventBus::getInstance().observe(this, "event_come_to_foreground",
                                                [this](engine::Ref*) { ++foregroundEvents; });
    }
    void TearDown() override {
        engine::EventBus::getInstance().unobserveAll(this);
        engine::resetApplication();
        Director::getInstance()->reset();
    }

    Journal journal;
    int foregroundEvents = 0;
};

TEST_F(AppShellTest, FirstRendererInitSetsTheFrameSizeAndLaunchesOnce) {
    // Registering a factory creates nothing yet; the instance appears with the first renderer
    // init.
    EXPECT_EQ(engine::Application::getInstance(), nullptr);
    EXPECT_TRUE(engine::rendererInit(1920, 1080));

    ASSERT_NE(Director::getInstance()->getOpenGLView(), nullptr);
    EXPECT_EQ(Director::getInstance()->getFrameSize().width, 1920);
    EXPECT_EQ(Director::getInstance()->getFrameSize().height, 1080);
    // The launch routine already sees the window size (no design size yet).
    EXPECT_EQ(journal.viewSizeAtLaunch.width, 1920);
    EXPECT_EQ(journal.viewSizeAtLaunch.height, 1080);
    EXPECT_EQ(journal.calls, std::vector<std::string>{"launch"});
    EXPECT_EQ(journal.created, 1);
    ASSERT_NE(engine::Application::getInstance(), nullptr);
    EXPECT_TRUE(engine::Application::getInstance()->hasLaunched());
    EXPECT_NE(Director::getInstance()->getRunningScene(), nullptr);
    // The first init is a launch and not a return, so it must not publish the foreground event.
    EXPECT_EQ(foregroundEvents, 0);
}

TEST_F(AppShellTest, LaterRendererInitsRestoreStateAndNeverRelaunch) {
    ASSERT_TRUE(engine::rendererInit(1280, 960));
    auto& shaders = engine::ShaderCache::getInstance();
    engine::GLProgram* gray = shaders.getGLProgram(engine::ShaderCache::kGray);
    ASSERT_NE(gray, nullptr);
    // The caches outlive single tests, so their counters may not start at zero; the checks compare
    // against these starting values.
    const int grayReloads = gray->reloadCount();
    const int textureReloads = engine::TextureCache::getInstance().reloadCount();

    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        // False means that no launch took place on this call, not that the restore failed.
        EXPECT_FALSE(engine::rendererInit(640, 480));
        EXPECT_EQ(foregroundEvents, i);
        // The grey program survives the reload under its key.
        EXPECT_EQ(shaders.getGLProgram(engine::ShaderCache::kGray), gray);
        EXPECT_EQ(gray->reloadCount(), grayReloads + i);
        EXPECT_EQ(engine::TextureCache::getInstance().reloadCount(), textureReloads + i);
    }
    EXPECT_EQ(journal.calls, std::vector<std::string>{"launch"});
    EXPECT_EQ(journal.created, 1);
    // The 640 by 480 passed by the later calls is ignored and the size from the launch stays.
    EXPECT_EQ(Director::getInstance()->getFrameSize().width, 1280);
}

TEST_F(AppShellTest, FailedLaunchIsStillNotRepeated) {
    journal.launchResult = false;
    engine::LogCapture logs;
    // True although the launch reports failure: the result says that the launch routine was run,
    // not how it ended.
    EXPECT_TRUE(engine::rendererInit(800, 600));
    EXPECT_FALSE(engine::rendererInit(800, 600));
    EXPECT_EQ(journal.calls, std::vector<std::string>{"launch"});
    // A direct run() returns false as well and does not call the launch routine again, so the
    // journal keeps its single entry.
    EXPECT_FALSE(engine::Application::getInstance()->run());
    EXPECT_EQ(journal.calls.size(), 1u);
    EXPECT_TRUE(logs.contains("launch reported failure"));
}

TEST_F(AppShellTest, RendererInitWithoutAnApplicationOrASurfaceDoesNothing) {
    struct Case {
        const char* name;
        bool factory;
        int w, h;
    };
    const Case cases[] = {
        {"no factory", false, 1920, 1080},
        {"zero width", true, 0, 1080},
        {"negative height", true, 1920, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Also drops the factory installed by SetUp; otherwise the first case would still have one
        // and would launch.
        engine::resetApplication();
        if (c.factory) {
            engine::setApplicationFactory([this] { return std::make_unique<ProbeApp>(&journal); });
        }
        EXPECT_FALSE(engine::rendererInit(c.w, c.h));
        // No view is left behind, so a proper call later still launches.
        EXPECT_EQ(Director::getInstance()->getOpenGLView(), nullptr);
        EXPECT_TRUE(journal.calls.empty());
    }
    engine::setApplicationFactory([this] { return std::make_unique<ProbeApp>(&journal); });
    EXPECT_TRUE(engine::rendererInit(1920, 1080));
    EXPECT_EQ(journal.calls, std::vector<std::string>{"launch"});
}

TEST_F(AppShellTest, BackgroundStopsFramesAndForegroundResumesThem) {
    ASSERT_TRUE(engine::rendererInit(1920, 1080));
    Director* director = Director::getInstance();
    int ticks = 0;
    // Only its address matters, as the key under which the callback is scheduled.
    int target = 0;
    // An interval of 0 means once per frame, so 3 frames give 3 ticks.
    director->getScheduler()->schedule([&](float) { ++ticks; }, &target, 0.f, false, "tick");
    director->runFrames(3);
    EXPECT_EQ(ticks, 3);

    engine::applicationDidEnterBackground();
    EXPECT_FALSE(director->isAnimating());
    EXPECT_FALSE(journal.animatingAtBackground);
    bool delivered = false;
    engine::MainThreadQueue::getInstance().post([&] { delivered = true; });
    // Frames requested in the background do nothing: the callback is not called and the posted
    // task stays in the queue.
    director->runFrames(5);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(delivered);

    engine::applicationWillEnterForeground();
    EXPECT_TRUE(director->isAnimating());
    EXPECT_TRUE(journal.animatingAtForeground);
    // A single frame gives one tick, from 3 to 4, so the five skipped frames are not made up for,
    // and the waiting task is delivered now.
    director->runFrames(1);
    EXPECT_EQ(ticks, 4);
    EXPECT_TRUE(delivered);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"launch", "background", "foreground"}));
    // Coming back to the foreground is not a relaunch.
    EXPECT_EQ(journal.created, 1);
}

TEST_F(AppShellTest, HostLoopLaunchesThroughTheRendererEntryAndRunsFrames) {
    engine::HostOptions options;
    options.width = 1280;
    options.height = 960;
    options.frames = 7;
    options.realtime = false;
    EXPECT_EQ(engine::runHostLoop(options), 0);
    EXPECT_EQ(journal.calls, std::vector<std::string>{"launch"});
    EXPECT_EQ(Director::getInstance()->getFrameSize().width, 1280);
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), 7u);

    // A raised stop flag ends the loop before any further frame.
    std::atomic<bool> stop{true};
    options.frames = 0;
    // The second run neither launches again nor resets the frame total, which stays at the 7 of
    // the first run.
    EXPECT_EQ(engine::runHostLoop(options, &stop), 0);
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), 7u);
    EXPECT_EQ(journal.calls, std::vector<std::string>{"launch"});
}

TEST_F(AppShellTest, HostLoopWithoutAnApplicationFails) {
    // Removes the factory from SetUp, so the loop has nothing to launch; it must return 1 before
    // running a frame.
    engine::resetApplication();
    engine::HostOptions options;
    options.frames = 3;
    options.realtime = false;
    EXPECT_EQ(engine::runHostLoop(options), 1);
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), 0u);
}

TEST(HostOptions, CommandLine) {
    struct Case {
        std::vector<const char*> args;
        // -1 means carry on with the parsed options, 0 means the help text was written to the
        // output, 2 means a message was written to the error stream. The numeric fields are
        // compared only for -1.
        int code;
        int width, height;
        unsigned long frames;
        bool realtime;
        const char* text;  // expected in the output (code 0) or the error (code 2)
    };
    // A value has to be a complete number within range: 12x is refused instead of being read as
    // 12, and both 0 and 99999 are rejected as widths.
    const Case cases[] = {
        {{}, -1, 1920, 1080, 0, true, ""},
        {{"--width", "1280", "--height", "960", "--frames", "30", "--fast"}, -1, 1280, 960, 30, false, ""},
        {{"--help"}, 0, 1920, 1080, 0, true, "--frames N"},
        {{"--width"}, 2, 1920, 1080, 0, true, "--width needs"},
        {{"--width", "0"}, 2, 1920, 1080, 0, true, "--width needs"},
        {{"--height", "-3"}, 2, 1920, 1080, 0, true, "--height needs"},
        {{"--frames", "12x"}, 2, 1920, 1080, 0, true, "--frames needs"},
        {{"--width", "99999"}, 2, 1920, 1080, 0, true, "--width needs"},
        {{"--bogus"}, 2, 1920, 1080, 0, true, "unknown option --bogus"},
    };
    for (const auto& c : cases) {
        // The parser expects argv as main receives it, with the program name first, so the case
        // rows leave that name out.
        std::vector<const char*> argv{"tidemarrow-host"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(argv.size() > 1 ? argv[1] : "(none)");
        // Fresh options for each row, so values from an earlier row cannot hide a missing default;
        // the empty row relies on 1920 by 1080 coming from here.
        engine::HostOptions options;
        std::ostringstream out, err;
        EXPECT_EQ(engine::parseHostOptions(static_cast<int>(argv.size()), argv.data(), options, out, err), c.code);
        if (c.code == -1) {
            EXPECT_EQ(options.width, c.width);
            EXPECT_EQ(options.height, c.height);
            EXPECT_EQ(options.frames, c.frames);
            EXPECT_EQ(options.realtime, c.realtime);
        } else {
            const std::string text = c.code == 0 ? out.str() : err.str();
            EXPECT_NE(text.find(c.text), std::string::npos) << text;
        }
    }
}

}  // namespace
