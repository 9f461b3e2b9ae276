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

struct Sent {
    short cmd;
    CMessage body;   // positioned at the payload
};

class PanelsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogEcho(false);
        char tmpl[] = "/tmp/tm-panels-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        auto& files = engine::FileUtils::getInstance();
        files.setDefaultResourceRootPath(TM_SOURCE_DIR "/res/");
        files.setWritablePath(dir);
        engine::UserDefault::getInstance().reload();
        CGameResourceManager::sharedGameResourceManager()->setResourceUrl("http://127.0.0.1:9/");
        CMessageSend::sharedMessageSend()->setObserver([this](const CMessage& m) {
            CMessage copy = m;
            copy.setPos(CMessage::kRequestHeaderSize);
            sent.push_back({m.getCmdId(), copy});
        });
        CWinDesktop::clearProviders();
        CWinGameMain::hooks() = LobbyHooks();
        CWinGameMain::registerLobby();
        registerSmallPanels();
        CPlayer::sharedPlayer()->setLevel(25);
        driver = std::make_unique<engine::test::HeadlessDriver>();
    }
    void TearDown() override {
        if (desk()->getParent()) desk()->removeFromParent();
        CMessageSend::sharedMessageSend()->setObserver(nullptr);
        driver.reset();
        engine::network::HttpClient::destroyInstance();
        CWinDesktop::clearProviders();
        std::string cmd = "rm -rf '" + dir + "'";
        (void)std::system(cmd.c_str());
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

    size_t count(short cmd) const {
        size_t n = 0;
        for (const auto& s : sent) n += s.cmd == cmd;
        return n;
    }

    std::string dir;
    std::vector<Sent> sent;
    std::unique_ptr<engine::test::HeadlessDriver> driver;
};

}  // namespace panels_test
