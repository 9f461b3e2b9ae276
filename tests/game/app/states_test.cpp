// Game states, the heartbeat and the launch, stepped frame by frame on the
// headless director. The game channel is not started, so requests stay in
// its send queue where the tests can see them.
#include "Classes/app/AppDelegate.h"
#include "Classes/app/CGameManager.h"
#include "Classes/app/CState.h"
#include "Classes/app/CStateLogin.h"
#include "Classes/app/CStatePlay.h"
#include "Classes/app/CStateStart.h"
#include "Classes/app/GameSetting.h"
#include "Classes/audio/CAudioManager.h"
#include "Classes/net/CHttpManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/resource/CGameResourceManager.h"
#include "engine/base/EventBus.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/media/AudioEngine.h"
#include "engine/platform/Application.h"
#include "engine/scene/Director.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One frame at 30 frames per second, the same interval the launch sets on the director.
constexpr float kDt = 1.0f / 30.0f;

// The command ids waiting to be sent, in the order they were queued. Tests compare the size before
// and after a frame to see whether that frame sent something.
std::vector<short> pending() { return CHttpManager::sharedHttpManager()->getPendingCmdIds(); }

class States : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogEcho(false);
        // No layouts wherever the tests run from: the lobby stays empty and
        // sends nothing of its own, so only the states' requests are seen.
        engine::FileUtils::getInstance().setDefaultResourceRootPath(TM_BINARY_DIR "/no-resources/");
        director()->reset();
        director()->setFrameSize(engine::Size(1920, 1080));
    }
    void TearDown() override {
        // The launch test starts the channel for real, so it is stopped here before the director
        // is reset.
        CHttpManager::sharedHttpManager()->stop();
        engine::resetApplication();
        director()->reset();
    }
    static engine::Director* director() { return engine::Director::getInstance(); }
    static void step(int n = 1) {
        for (int i = 0; i < n; ++i) director()->step(kDt);
    }
};

// Looking a state up is not a plain read: it also makes that id the current one. An unknown id
// such as 7 returns null and sets the current id back to 0.
TEST_F(States, GetStateByIdTracksTheCurrentState) {
    EXPECT_EQ(CState::getCurrentStateId(), 0);
    EXPECT_EQ(CState::getStateById(STATE_START), CStateStart::sharedStateStart());
    EXPECT_EQ(CState::getCurrentStateId(), 1);
    EXPECT_EQ(CState::getStateById(STATE_LOGIN), CStateLogin::sharedStateLogin());
    EXPECT_EQ(CState::getCurrentStateId(), 2);
    EXPECT_EQ(CState::getStateById(STATE_PLAY), CStatePlay::sharedStatePlay());
    EXPECT_EQ(CState::getCurrentStateId(), 3);
    EXPECT_EQ(CState::getStateById(static_cast<STATE_ID>(7)), nullptr);
    EXPECT_EQ(CState::getCurrentStateId(), 0);
    // Same singleton every time.
    EXPECT_EQ(CState::getStateById(STATE_PLAY), CStatePlay::sharedStatePlay());
}

TEST_F(States, HeartbeatOnThe152ndUpdateThenEvery151) {
    director()->runWithScene(CState::getStateById(STATE_PLAY));
    std::vector<int> sentOn;
    // 460 frames take in three heartbeats, at 152, 152 + 151 = 303 and 303 + 151 = 454, and end
    // before a fourth at 605. The first comes after about 5.07 seconds.
    for (int update = 1; update <= 460; ++update) {
        size_t before = pending().size();
        step();
        if (pending().size() > before) sentOn.push_back(update);
    }
    EXPECT_EQ(sentOn, (std::vector<int>{152, 303, 454}));
    // No other command may be queued during play, or the growth counted above would not mean a
    // heartbeat.
    for (short id : pending()) EXPECT_EQ(id, 100);
}

TEST_F(States, LeavingPlayStopsTheHeartbeatAndReturningRestartsItsTiming) {
    director()->runWithScene(CState::getStateById(STATE_PLAY));
    step(100);
    // 100 frames of 1/30 second make about 3.33 seconds, so a heartbeat is well under way but not
    // yet sent when the state is left.
    EXPECT_GT(CStatePlay::sharedStatePlay()->getHeartbeatElapsed(), 3.0f);
    CState::switchState(STATE_START);
    step();
    EXPECT_EQ(director()->getRunningScene(), CStateStart::sharedStateStart());
    EXPECT_EQ(CStatePlay::sharedStatePlay()->getHeartbeatElapsed(), 0.f);
    // Nearly twice the 152 frames a heartbeat needs, so one still running in the background would
    // show up in the queue.
    step(300);
    EXPECT_TRUE(pending().empty());

    CState::switchState(STATE_PLAY);
    step();  // the switch happens at the end of this frame
    std::vector<int> sentOn;
    for (int update = 1; update <= 160; ++update) {
        size_t before = pending().size();
        step();
        if (pending().size() > before) sentOn.push_back(update);
    }
    // Had the 100 earlier frames been carried over, the heartbeat would have come around update
    // 52. A full 152 shows that the timing starts from zero.
    EXPECT_EQ(sentOn, (std::vector<int>{152}));
}

TEST_F(States, StatesEnterAndExitThroughTheDirector) {
    // The counter belongs to a shared object and keeps growing, so the tests compare against its
    // value at the start.
    int directoryAsks = GameSetting::getInstance()->getServerUrlRequests();
    director()->runWithScene(CState::getStateById(STATE_START));
    EXPECT_EQ(GameSetting::getInstance()->getServerUrlRequests(), directoryAsks + 1);

    CState::switchState(STATE_LOGIN);
    EXPECT_EQ(director()->getRunningScene(), CStateStart::sharedStateStart());  // deferred
    step();
    EXPECT_EQ(director()->getRunningScene(), CStateLogin::sharedStateLogin());
    // A child to be cleaned up: leaving the login state must remove it, which the count of 0 below
    // confirms.
    CStateLogin::sharedStateLogin()->addChild(engine::Node::create());

    CState::switchState(STATE_PLAY);
    step();
    EXPECT_EQ(director()->getRunningScene(), CStatePlay::sharedStatePlay());
    EXPECT_EQ(CStateLogin::sharedStateLogin()->getChildrenCount(), 0u);
    EXPECT_TRUE(CStatePlay::isOnScreen());
    EXPECT_EQ(CState::getCurrentStateId(), 3);
}

TEST_F(States, Reply105ReturnsToTheStartStateWhichAsksTheDirectoryAgain) {
    director()->runWithScene(CState::getStateById(STATE_PLAY));
    step(10);
    int directoryAsks = GameSetting::getInstance()->getServerUrlRequests();
    // Big-endian pairs: 0x0004 equals the size of the whole message, and 0x0069 is 105, the reply
    // id. There is no body.
    const unsigned char raw[] = {0x00, 0x04, 0x00, 0x69};
    CMessage m;
    m.setBytes(raw, sizeof raw);
    m.unpack();
    CMessageReceive::sharedMessageReceive()->handleRev(&m);
    // The handler asks for the switch and the frame carries it out, so the running scene can be
    // checked after this step and not before.
    step();
    EXPECT_EQ(director()->getRunningScene(), CStateStart::sharedStateStart());
    EXPECT_EQ(CState::getCurrentStateId(), 1);
    EXPECT_EQ(GameSetting::getInstance()->getServerUrlRequests(), directoryAsks + 1);
    EXPECT_FALSE(CStatePlay::isOnScreen());

    // Again while the start state is already up: it starts over.
    CMessageReceive::sharedMessageReceive()->handleRev(&m);
    step();
    EXPECT_EQ(director()->getRunningScene(), CStateStart::sharedStateStart());
    // Switching to the state that is already running must enter it anew, otherwise the directory
    // would not be asked a second time.
    EXPECT_EQ(GameSetting::getInstance()->getServerUrlRequests(), directoryAsks + 2);
}

TEST_F(States, ForegroundNoticeOnlyWhilePlaying) {
    director()->runWithScene(CState::getStateById(STATE_LOGIN));
    // The same call is made in two states: in login it queues nothing, in play it queues 309 and
    // then 113. The comparison below covers the order as well.
    CGameManager::sharedPtr()->enterForeground();
    EXPECT_TRUE(pending().empty());

    CState::switchState(STATE_PLAY);
    step();
    CGameManager::sharedPtr()->enterForeground();
    EXPECT_EQ(pending(), (std::vector<short>{309, 113}));
}

TEST_F(States, BackgroundStopsFramesAndForegroundResumesThem) {
    director()->runWithScene(CState::getStateById(STATE_PLAY));
    AppDelegate app;
    app.applicationDidEnterBackground();
    EXPECT_FALSE(director()->isAnimating());
    uint64_t frames = director()->getTotalFrames();
    // More than the 152 frames that bring a heartbeat. While animation is stopped a step does
    // nothing, so neither the frame count nor the queue may move.
    step(200);
    EXPECT_EQ(director()->getTotalFrames(), frames);
    EXPECT_TRUE(pending().empty());
    app.applicationWillEnterForeground();
    EXPECT_TRUE(director()->isAnimating());
    EXPECT_EQ(pending(), (std::vector<short>{309, 113}));
}

TEST_F(States, FirstRendererInitLaunchesAndASecondOnlyAnnouncesTheForeground) {
    director()->reset();  // no view: a first start
    auto& files = engine::FileUtils::getInstance();
    files.setDefaultResourceRootPath(TM_SOURCE_DIR "/res/");
    tmtest::TempDir device("launch");
    // Set before the launch, so whatever it writes goes into the temporary directory.
    files.setWritablePath(device.str());
    CGameResourceManager* resources = CGameResourceManager::sharedGameResourceManager();
    engine::LogCapture log;
    int directoryAsks = GameSetting::getInstance()->getServerUrlRequests();
    // Its address serves as the key under which the observer is registered and later removed; its
    // value is not used.
    int owner = 0;
    int foreground = 0;
    engine::EventBus::getInstance().observe(&owner, "event_come_to_foreground",
                                            [&](engine::Ref*) { ++foreground; });

    // True means that this call did the launch; the second call further down returns false.
    EXPECT_TRUE(nativeRendererInit(1280, 960));
    ASSERT_NE(director()->getOpenGLView(), nullptr);
    EXPECT_EQ(director()->getFrameSize().width, 1280);
    // 1280 * 780 / 960 = 1040, the design width for this frame. The frame size itself stays 1280.
    EXPECT_EQ(director()->getWinSize().width, 1040);
    EXPECT_EQ(director()->getWinSize().height, 780);
    EXPECT_EQ(director()->getVisibleSize().width, 1040);
    EXPECT_DOUBLE_EQ(director()->getAnimationInterval(), 1.0 / 30.0);
    EXPECT_FALSE(director()->isDisplayStats());
    EXPECT_EQ(director()->getRunningScene(), CStateStart::sharedStateStart());
    EXPECT_EQ(CState::getCurrentStateId(), 1);
    EXPECT_TRUE(CHttpManager::sharedHttpManager()->isStarted());
    EXPECT_EQ(log.count("Thread start success"), 1u);
    EXPECT_EQ(GameSetting::getInstance()->getServerUrlRequests(), directoryAsks + 1);
    EXPECT_EQ(foreground, 0);
    // Address request, then the start state (directory), then the channel.
    auto lines = log.lines();
    // Gives the index of the first log line containing the text, or -1 if there is none.
    auto at = [&](const std::string& text) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
        return -1;
    };
    // Needed for the next check to mean anything: a missing line gives -1, which would count as
    // earlier than any other.
    EXPECT_GE(at("address-and-country requested"), 0);
    EXPECT_LT(at("address-and-country requested"), at("server directory requested"));
    EXPECT_LT(at("server directory requested"), at("Thread start success"));
    // The launch loaded what the screens read: paylines, icons, the
    // downloads folder as a search path.
    EXPECT_EQ(resources->getLineVec().size(), 30u);
    EXPECT_EQ(resources->getClassicLineVec().size(), 50u);
    EXPECT_EQ(resources->preloadedIconCount(), 13u);
    const auto paths = files.getSearchPaths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), files.getWritablePath()), paths.end());

    // With a view already present the call announces the foreground and leaves the rest alone: no
    // second channel thread, no new directory request, the same design size.
    EXPECT_FALSE(nativeRendererInit(1280, 960));
    EXPECT_EQ(foreground, 1);
    EXPECT_EQ(log.count("Thread start success"), 1u);
    EXPECT_EQ(GameSetting::getInstance()->getServerUrlRequests(), directoryAsks + 1);
    EXPECT_EQ(director()->getWinSize().width, 1040);

    // The shell's background/foreground reach the game and its music;
    // outside the play state coming back sends nothing.
    CAudioManager::sharedPtr()->setMusicOn(true);
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_LOBBY);
    auto& audio = engine::AudioEngine::getInstance();
    ASSERT_TRUE(audio.isBackgroundMusicPlaying());
    engine::applicationDidEnterBackground();
    EXPECT_FALSE(director()->isAnimating());
    EXPECT_TRUE(audio.isMusicPaused());
    engine::applicationWillEnterForeground();
    EXPECT_TRUE(director()->isAnimating());
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    // The state is start here, so the 309 and 113 that returning to play would queue must be
    // missing.
    EXPECT_TRUE(pending().empty());
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_NONE);
    files.setFilenameLookupHook(nullptr);
    // The event bus outlives this test, and the observer holds a reference to the local foreground
    // counter. Left registered, a later event would write to a variable that no longer exists.
    engine::EventBus::getInstance().unobserveAll(&owner);
}

} // namespace
