#pragma once
// The video machines on the headless driver for the bonus tests: the player
// record and the machine list as the server sends them, the machine packages
// as if downloaded, the real screens shown by the desktop, spin answers
// dispatched as reply 12, and every request the client sends recorded.
#include "Classes/bonus/BonusFrame.h"
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/slots/BigWinPanel.h"
#include "Classes/slots/CWinBaseSlot.h"
#include "Classes/slots/video/CWinMachines.h"
#include "Classes/slots/video/VideoFeature.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "engine/base/EventBus.h"
#include "engine/base/FileUtils.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"
#include "tests/game/net/ReplyBuilder.h"
#include "tests/game/support/WindowFixture.h"
#include "tests/support/HeadlessDriver.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tmtest {

// One reply 12 of a video machine (not the third): a win, the feature
// fields and the free-spin fields.
struct SpinAnswer {
    int win = 0;
    bool pending = false;
    int feature = 7;
    std::vector<uint8_t> choices;   // sent when pending with feature 0
    bool running = false;
    int featureTotal = 0;
    int left = 0;
};

inline void dispatch(const std::string& raw) {
    CMessage m;
    m.setBytes(raw.data(), raw.size());
    m.unpack();
    CMessageReceive::sharedMessageReceive()->handleRev(&m);
}

inline std::string spinReply(int machineIndex, const SpinAnswer& a) {
    return replyBytes(12, [&](CMessage& m) {
        m.setChar(15);
        for (int i = 0; i < 15; ++i) m.setChar(static_cast<char>(i % 10));
        for (int list = 0; list < 2; ++list) {
            m.setChar(30);
            for (int i = 0; i < 30; ++i) m.setChar(0);
        }
        m.setInt(a.win);
        m.setBool(a.pending);
        m.setChar(static_cast<char>(a.feature));
        if (a.pending && a.feature == 0)
            for (int i = 0; i < 4; ++i)
                m.setChar(static_cast<char>(i < static_cast<int>(a.choices.size()) ? a.choices[i] : 0));
        m.setBool(a.running);
        m.setInt(a.featureTotal);
        m.setChar(static_cast<char>(a.left));
        m.setChar(0);   // gamble history
        if (machineIndex == 1 && a.running) {
            m.setChar(5);
            for (int i = 0; i < 5; ++i) m.setBool(false);
        }
        if (machineIndex == 0) m.setBool(false);   // no wild reward
    });
}

// Reply 13 / 20 / 40: unused char, kind, count.
inline std::string pickReply(short cmd, int kind, int count) {
    return replyBytes(cmd, [&](CMessage& m) {
        m.setChar(1);
        m.setChar(static_cast<char>(kind));
        m.setChar(static_cast<char>(count));
    });
}

// Replies of the pick games shaped item, kind, win, total (14, 21, 30).
inline std::string itemReply(short cmd, int item, int kind, int win, int total) {
    return replyBytes(cmd, [&](CMessage& m) {
        m.setChar(static_cast<char>(item));
        m.setChar(static_cast<char>(kind));
        m.setInt(win);
        m.setInt(total);
    });
}

// Replies shaped item, kind, win, picks left, total (17, 19, 22, 25).
inline std::string pickLeftReply(short cmd, int item, int kind, int win, int left, int total) {
    return replyBytes(cmd, [&](CMessage& m) {
        m.setChar(static_cast<char>(item));
        m.setChar(static_cast<char>(kind));
        m.setInt(win);
        m.setChar(static_cast<char>(left));
        m.setInt(total);
    });
}

// A stored 20-item board in a machine list entry: its total, each item's
// mark (unmarked 0; `marks` gives item and mark), `after` zeros of the list
// that follows, and whether the game it led to is still open.
inline std::function<void(CMessage&)> storedBoard(int total, std::vector<std::pair<int, int>> marks, int after,
                                                  bool nextOpen) {
    return [=](CMessage& m) {
        m.setInt(total);
        m.setChar(20);
        for (int i = 0; i < 20; ++i) {
            int mark = 0;
            for (const auto& im : marks)
                if (im.first == i) mark = im.second;
            m.setChar(static_cast<char>(mark));
        }
        m.setChar(static_cast<char>(after));
        for (int i = 0; i < after; ++i) m.setChar(0);
        m.setBool(nextOpen);
    };
}

inline bool hasChildNamed(engine::Node* n, const std::string& name) {
    if (!n) return false;
    if (n->getName() == name) return true;
    for (engine::Node* c : n->getChildren())
        if (hasChildNamed(c, name)) return true;
    return false;
}

class BonusFixture : public WindowFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(openDevice("bonus"));
        // The machine packages, as the updater leaves them.
        installPackages({"machine_second", "machine_third", "machine_four"});
        auto& files = engine::FileUtils::getInstance();
        files.addSearchPath(files.getWritablePath());
        CWinMenuBottom::hooks() = MenuBottomHooks();
        CWinBaseSlot::hooks() = SlotScreenHooks();
        driver = std::make_unique<engine::test::HeadlessDriver>();
        LoginRecord::sample().applyTo(CPlayer::sharedPlayer());
        CPlayer::sharedPlayer()->setAutoSpinTimes(0);
        machineList({});
        selectMachine(0);
        CWinDesktop::attachToScene(driver->scene());
        registerVideoMachines();
        registerBonusFrame();
        BigWinPanel::registerPanel();
        auto& bus = engine::EventBus::getInstance();
        bus.observe(this, "free_spin_event", [this](engine::Ref*) { ++freeSpinEvents; });
        bus.observe(this, "free_game_balance_event", [this](engine::Ref*) { ++balanceEvents; });
        bus.observe(this, "big_win_complete_event", [this](engine::Ref*) { ++bigWinCompletes; });
        sent.clear();
    }
    void TearDown() override {
        engine::EventBus::getInstance().unobserveAll(this);
        screen = nullptr;
        if (BigWinPanel::sharedBigWinPanel()->getParent()) BigWinPanel::sharedBigWinPanel()->removeFromParent();
        for (int i = 0; i < 4; ++i)
            if (CWinNode* s = bonusSelectorFor(i))
                if (s->getParent()) s->removeFromParent();
        if (CWinDesktop::sharedWinDesktop()->getParent()) CWinDesktop::sharedWinDesktop()->removeFromParent();
        CWinMenuBottom::hooks() = MenuBottomHooks();
        CWinBaseSlot::hooks() = SlotScreenHooks();
        videofeature::setOpener(nullptr);
        driver.reset();
        closeDevice();
    }

    // Reply 102 with four video machines; `pending` fills machine i's entry
    // with its own bytes (after unlocked, pending, feature).
    struct Entry {
        bool pending = false;
        int feature = 7;
        std::function<void(CMessage&)> resume;
    };
    void machineList(std::vector<Entry> entries) {
        entries.resize(4);
        std::string raw = replyBytes(102, [&](CMessage& m) {
            m.setChar(4);
            for (const Entry& e : entries) {
                m.setBool(true);
                m.setBool(e.pending);
                m.setChar(static_cast<char>(e.feature));
                if (e.resume) e.resume(m);
            }
            m.setShort(0);
            for (int c = 0; c < 4; ++c) m.setBool(true);
        });
        CMessage list;
        list.setBytes(raw.data(), raw.size());
        list.unpack();
        CMachineManager::sharedMachineManager()->parseMachineList(&list);
    }
    void selectMachine(int index) {
        CMessage m;
        std::string raw = replyBytes(11, [&](CMessage& w) { w.setChar(static_cast<char>(index)); });
        m.setBytes(raw.data(), raw.size());
        m.unpack();
        CMachineManager::sharedMachineManager()->parseSelectMachineMessage(&m);
    }
    static CMachine* record(int index) { return machineRecord(index); }

public:
    static CMachine* machineRecord(int index) { return CMachineManager::sharedMachineManager()->getMachineByIndex(index); }

protected:

    // Reply 11 makes the machine current; the desktop shows its screen.
    CWinVideoSlot* open(int machineIndex = 0) {
        selectMachine(machineIndex);
        CWinDesktop::sharedWinDesktop()->changeGame(machineIndex + 1);
        driver->stepFrames(1);
        engine::Node* layer = CWinDesktop::sharedWinDesktop()->getGameLayer();
        screen = layer && !layer->getChildren().empty() ? dynamic_cast<CWinVideoSlot*>(layer->getChildren()[0])
                                                        : nullptr;
        return screen.get();
    }
    bool tapSpin() { return driver->tapPath("Button_spin"); }
    // The screen has sent a spin: the server's answer, then the cycle runs
    // until the reels have stopped and the presentation is over.
    void answerSpin(const SpinAnswer& a) {
        ASSERT_EQ(screen->getSpinStatus(), SPIN_REQUESTED);
        dispatch(spinReply(CMachineManager::sharedMachineManager()->getCurrentMachineIndex(), a));
        ASSERT_TRUE(driver->stepUntil([this] { return screen->getSpinStatus() != SPIN_SPINNING &&
                                                      screen->getSpinStatus() != SPIN_STOPPING; },
                                      200));
    }
    size_t count(short cmd) const {
        size_t n = 0;
        for (const Sent& s : sent) n += s.cmd == cmd;
        return n;
    }
    // The bytes of the last request with this id, header included.
    std::vector<uint8_t> lastRequestBytes(short cmd) const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->cmd == cmd) {
                const unsigned char* b = it->body.getBuffer();
                return std::vector<uint8_t>(b, b + it->body.getSize());
            }
        return {};
    }
    // The last request of cmd: its one-byte payload (-1 when none was sent).
    int lastPick(short cmd) const {
        const std::vector<uint8_t> bytes = lastRequestBytes(cmd);
        return bytes.size() == 9 ? bytes[8] : -1;
    }
    std::string spinFace() const {
        auto* face = dynamic_cast<engine::ui::ImageView*>(
            screen->getMenuBottom()->seekUnder("Button_spin", "Image_spin"));
        return face ? face->getTextureFile() : "";
    }
    std::string spinCounter() const {
        auto* label = screen->getMenuBottom()->seekUnder("Button_spin", "AtlasLabel_spin");
        auto* atlas = dynamic_cast<engine::ui::TextAtlas*>(label);
        return atlas && atlas->isVisible() ? atlas->getString() : "";
    }

    std::unique_ptr<engine::test::HeadlessDriver> driver;
    engine::RefPtr<CWinVideoSlot> screen;
    int freeSpinEvents = 0;
    int balanceEvents = 0;
    int bigWinCompletes = 0;
};

} // namespace tmtest
