#pragma once
// Base of the window tests: a fresh device folder (settings, downloads) with
// the repository's res/ as resources, machine packages pointed at a port
// nothing listens on, and every request the client sends recorded.
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/resource/CGameResourceManager.h"
#include "Classes/ui/CWinDesktop.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"
#include "engine/net/HttpClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tmtest {

struct Sent {
    short cmd;
    CMessage body;   // positioned at the payload
};

class WindowFixture : public ::testing::Test {
protected:
    // Returns false (after a failed assertion) when no folder could be made.
    bool openDevice(const std::string& name) {
        engine::setLogEcho(false);
        std::string tmpl = "/tmp/tm-" + name + "-XXXXXX";
        if (!mkdtemp(&tmpl[0])) {
            ADD_FAILURE() << "cannot make a temporary folder";
            return false;
        }
        dir = tmpl;
        auto& files = engine::FileUtils::getInstance();
        files.setDefaultResourceRootPath(TM_SOURCE_DIR "/res/");
        files.setWritablePath(dir);
        engine::UserDefault::getInstance().reload();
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
        if (!dir.empty()) {
            std::string cmd = "rm -rf '" + dir + "'";
            (void)std::system(cmd.c_str());
        }
    }

    std::string dir;
    std::vector<Sent> sent;
};

} // namespace tmtest
