#pragma once
// Base of the window tests: a fresh device folder (settings, downloads) with
// the repository's res/ as resources, machine packages pointed at a port
// nothing listens on, and every request the client sends recorded.
//
//   class MyWindowTest : public tmtest::WindowFixture {
//       void SetUp() override { ASSERT_TRUE(openDevice("mine")); ... }
//       void TearDown() override { ...; closeDevice(); }
//   };
//   EXPECT_EQ(sentCount(kSomeCmd), 1u);   sent.back().body.getInt() ...
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/resource/CGameResourceManager.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/base/CredentialStore.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"
#include "engine/net/HttpClient.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tmtest {

// Stands in for a window (the lobby, a machine screen, a panel) and counts
// how often it entered and left the scene.
class StubWindow : public CWinNode {
public:
    // Owned by the caller.
    static engine::RefPtr<StubWindow> make(const std::string& name = "") {
        engine::RefPtr<StubWindow> w = engine::adoptRef(new StubWindow());
        w->setName(name);
        return w;
    }
    // Autoreleased, for window providers.
    static StubWindow* create(const std::string& name = "") {
        auto* w = new StubWindow();
        w->setName(name);
        w->autorelease();
        return w;
    }
    void enter() override { ++entered; }
    void exit() override { ++exited; }
    int entered = 0;
    int exited = 0;
};

struct Sent {
    short cmd;
    CMessage body;   // positioned at the payload
};

class WindowFixture : public ::testing::Test {
protected:
    // Returns false (after a failed assertion) when no folder could be made.
    bool openDevice(const std::string& name) {
        engine::setLogEcho(false);
        try {
            device = std::make_unique<TempDir>(name);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return false;
        }
        dir = device->str();
        auto& files = engine::FileUtils::getInstance();
        files.setDefaultResourceRootPath(TM_SOURCE_DIR "/res/");
        files.setWritablePath(dir);
        engine::UserDefault::getInstance().reload();
        engine::CredentialStore::getInstance().reload();
        // Nothing listens there: downloads only move when a test says so.
        CGameResourceManager::sharedGameResourceManager()->setResourceUrl("http://127.0.0.1:9/");
        CMessageSend::sharedMessageSend()->setObserver([this](const CMessage& m) {
            CMessage copy = m;
            copy.setPos(CMessage::kRequestHeaderSize);
            sent.push_back({m.getCmdId(), copy});
        });
        CWinDesktop::clearProviders();
        return true;
    }

    // After the fixture's own windows and driver are gone.
    void closeDevice() {
        CMessageSend::sharedMessageSend()->setObserver(nullptr);
        engine::network::HttpClient::destroyInstance();
        CWinDesktop::clearProviders();
        device.reset();
    }

    // Machine packages from res/packages/ copied into the device folder, as
    // the updater leaves them after a download.
    void installPackages(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            std::filesystem::copy(TM_SOURCE_DIR "/res/packages/" + name, device->path() / name,
                                  std::filesystem::copy_options::recursive);
        }
    }

    // Requests with this command id sent so far.
    size_t sentCount(short cmd) const {
        size_t n = 0;
        for (const auto& s : sent) n += s.cmd == cmd;
        return n;
    }
    std::vector<short> sentCmds() const {
        std::vector<short> out;
        for (const auto& s : sent) out.push_back(s.cmd);
        return out;
    }

    std::unique_ptr<TempDir> device;
    std::string dir;
    std::vector<Sent> sent;
};

} // namespace tmtest
