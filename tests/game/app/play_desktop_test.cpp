// The play state carries the desktop while it is on screen, and replies'
// alerts land in the desktop's tips layer then.
#include "Classes/app/CState.h"
#include "Classes/app/CStatePlay.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "Classes/ui/CWinDesktop.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "tests/game/support/ReplyBuilder.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

namespace {

TEST(PlayDesktop, PlayStateCarriesTheDesktopAndItsTipsLayerTakesAlerts) {
    engine::setLogEcho(false);
    engine::FileUtils::getInstance().setDefaultResourceRootPath(TM_SOURCE_DIR "/res/");
    engine::test::HeadlessDriver driver;
    CState::switchState(STATE_PLAY);
    // A state switch waits for a frame to finish, so the desktop has no parent to check until
    // frames have run.
    driver.stepFrames(2);
    CWinDesktop* desktop = CWinDesktop::sharedWinDesktop();
    ASSERT_EQ(desktop->getParent(), CStatePlay::sharedStatePlay());
    EXPECT_TRUE(desktop->isRunning());

    // Builds the bytes of a reply 307 carrying one string, then takes them through setBytes,
    // unpack and handleRev in that order, since the handler works on an unpacked message.
    std::string raw = tmtest::replyBytes(307, [](CMessage& w) { w.setString("later"); });
    CMessage tip;
    tip.setBytes(raw.data(), raw.size());
    tip.unpack();
    CMessageReceive::sharedMessageReceive()->handleRev(&tip);
    EXPECT_EQ(CWinAlertPanel::getSharedPtr()->getParent(), desktop->getTipsLayer());
    EXPECT_EQ(CWinAlertPanel::getSharedPtr()->getType(), ALERT_TIPS);

    CState::switchState(STATE_START);
    driver.stepFrames(2);
    // Leaving play detaches the desktop but does not destroy it, so the pointer taken earlier is
    // still usable. The alert stops running along with the tips layer that holds it.
    EXPECT_EQ(desktop->getParent(), nullptr);
    EXPECT_FALSE(CWinAlertPanel::getSharedPtr()->isRunning());
}

}  // namespace
