// A gift mail put into the player's box by the real server, listed by the
// client, opened and collected through the mail panel, with the balance the
// server credited.
#include "Classes/app/CState.h"
#include "Classes/app/CStateLogin.h"
#include "Classes/app/CStatePlay.h"
#include "Classes/app/GameSetting.h"
#include "Classes/common/CCommonConfig.h"
#include "Classes/data/CMailManager.h"
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CHttpManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/platform/DesktopJavaLayer.h"
#include "Classes/ui/mail/CWinMailPanel.h"
#include "engine/base/CredentialStore.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widget.h"
#include "tests/e2e/ClientE2E.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs one gift through its whole life: the server creates it, the client's mail list picks it up,
// and taps on the lobby and mail panel open and collect it. The test steps through numbered
// commands: 9003 creates the mail, 622 goes out when it is opened and 621 when it is collected.
// After each one it waits for the client's state to change, since the server's answers arrive
// later. The mail list is a shared object that outlives a test, so it is emptied both before and
// after.
class MailE2E : public e2e::ClientE2E {
protected:
    void SetUp() override {
        ClientE2E::SetUp();
        CMailManager::sharedPtr()->clear();
    }
    void TearDown() override {
        ClientE2E::TearDown();
        CMailManager::sharedPtr()->clear();
    }
    bool sent(short id) const { return count(requests, id) > 0; }
};

TEST_F(MailE2E, AGiftMailFromTheServerIsListedOpenedAndCollected) {
    ASSERT_TRUE(server.start(dir, {"--dev"})) << "tidemarrow-server did not start";
    startClient();
    CStateLogin* login = CStateLogin::sharedStateLogin();
    // The tap must wait for the account as well as the login screen, because the guest login that
    // follows needs both to be there.
    ASSERT_TRUE(waitFor([&] { return login->isRunning() && !CPlayer::sharedPlayer()->getAccount().empty(); }));
    engine::ui::Widget* guest = engine::ui::Helper::seekWidgetByName(login->getRootPanel(), "Button_5");
    ASSERT_NE(guest, nullptr);
    driver->tapAndStep(engine::ui::Helper::worldCenter(guest));
    ASSERT_TRUE(waitFor([] {
        return CStatePlay::isOnScreen() && CPlayer::sharedPlayer()->getId() != 0 &&
               !CMachineManager::sharedMachineManager()->getMachineList().empty();
    })) << "did not reach the play state";
    CPlayer* player = CPlayer::sharedPlayer();
    // Balances are taken before the gift exists, so the last check measures only what it adds,
    // whatever a new player starts with.
    const int goldBefore = player->getGold();
    const int gemsBefore = player->getGem();

    // The server's test command puts a gift into this player's own box.
    CMessage put;
    // The order of the values matters: two strings, then gold, then gems. The 2500 and 3 set here
    // are the amounts the balance must rise by at the end.
    put.setCmdId(9003);
    put.setString("Harbour gift");
    put.setString("Fair winds, captain");
    put.setInt(2500);
    put.setInt(3);
    CMessageSend::sharedMessageSend()->sendMsg(put);
    CMailManager* box = CMailManager::sharedPtr();
    ASSERT_TRUE(waitFor([&] { return box->getMailVec().size() == 1; })) << "the new mail did not arrive";
    // Only the id is kept, and later steps look the mail up again by it, so no pointer is held
    // across server answers.
    const int mailId = box->getMailVec()[0]->getId();
    EXPECT_EQ(box->getUnreadMailNum(), 1);
    EXPECT_TRUE(box->getMailVec()[0]->hasAttachment());

    // Through the lobby's mail button.
    engine::Node* button = nullptr;
    ASSERT_TRUE(waitFor([&] { return (button = driver->find("Image_mail/Button_mail")) != nullptr; }));
    ASSERT_TRUE(driver->tapNode(button));
    CWinMailPanel* panel = CWinMailPanel::sharedPtr();
    ASSERT_TRUE(waitFor([&] { return panel->isRunning() && panel->getListView(); }));
    driver->stepSeconds(0.6f);   // past the pop-in
    auto rows = panel->getListView()->getItems();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->getTag(), mailId);

    ASSERT_TRUE(driver->tapNode(rows[0]));
    // Checked with no wait, so the request has to go out during the tap itself; only the
    // confirmation is waited for.
    EXPECT_TRUE(sent(622));
    ASSERT_TRUE(waitFor([&] { return box->getMailById(mailId) && box->getMailById(mailId)->getIsRead(); }))
        << "the server did not confirm the read";
    EXPECT_EQ(box->getUnreadMailNum(), 0);

    ASSERT_TRUE(driver->tapNode(panel->getDetailPanel()->seekByName("Button_mail")));
    EXPECT_TRUE(sent(621));
    // Both amounts sit in one condition, so the wait ends only when gold and gems have both been
    // credited.
    ASSERT_TRUE(waitFor([&] { return player->getGold() == goldBefore + 2500 && player->getGem() == gemsBefore + 3; }))
        << "gold " << player->getGold() << " gems " << player->getGem();
    // Collecting marks the mail as received but leaves it in the box.
    ASSERT_NE(box->getMailById(mailId), nullptr);
    EXPECT_TRUE(box->getMailById(mailId)->getIsReceive());
    // The row shows the gift as taken.
    rows = panel->getListView()->getItems();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0]->seekByName("Image_7")->isVisible());
}

}  // namespace
