/*
 * Prepares a device, the lobby, the small panels and a player at level 25, then gives tests a
 * headless driver to step and tap with. SetUp() leaves the desktop off the scene, so a test calls
 * startDesktop() once the state that the lobby reads on entry is ready.
 */
#pragma once
// A play desktop with the lobby on the headless driver, the small panels
// registered and every request the client queues recorded.
#include "Classes/data/CPlayer.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/resource/CGameResourceManager.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "Classes/ui/panels/PanelRegistration.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"
#include "engine/net/HttpClient.h"
#include "tests/game/support/WindowFixture.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace panels_test {

using tmtest::Sent;

class PanelsFixture : public tmtest::WindowFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(openDevice("panels"));
        CWinGameMain::hooks() = LobbyHooks();
        CWinGameMain::registerLobby();
        registerSmallPanels();
        CPlayer::sharedPlayer()->setLevel(25);
        driver = std::make_unique<engine::test::HeadlessDriver>();
    }
    void TearDown() override {
        // The desktop is shared and outlives the test, so it leaves the scene before the driver
        // that supplied the scene goes. The check covers a test that never attached it.
        if (desk()->getParent()) desk()->removeFromParent();
        driver.reset();
        closeDevice();
    }

    void startDesktop() { CWinDesktop::attachToScene(driver->scene()); }
    static CWinDesktop* desk() { return CWinDesktop::sharedWinDesktop(); }

    std::unique_ptr<engine::test::HeadlessDriver> driver;
};

}  // namespace panels_test
