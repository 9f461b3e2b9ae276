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
        if (desk()->getParent()) desk()->removeFromParent();
        driver.reset();
        closeDevice();
    }

    void startDesktop() { CWinDesktop::attachToScene(driver->scene()); }
    static CWinDesktop* desk() { return CWinDesktop::sharedWinDesktop(); }

    // Frames until the predicate holds, waiting a little between them so
    // that loopback answers can arrive; bounded by frames, not by a clock.
    bool stepUntilArrived(const std::function<bool()>& pred, int frames = 1000) {
        for (int i = 0; i < frames; ++i) {
            if (pred()) return true;
            driver->stepFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return pred();
    }


    std::unique_ptr<engine::test::HeadlessDriver> driver;
};

}  // namespace panels_test
