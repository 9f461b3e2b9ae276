#pragma once
// The classic list against the real server, as a player reaches it: a guest
// at level 25 (every classic entry open), the packages on the resource
// server, each screen entered by its lobby card.
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/slots/classic/CWinClassicSlot.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "engine/ui/Controls.h"
#include "tests/e2e/ClientE2E.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

class ClassicE2E : public ClientE2E {
protected:
    static CWinBaseSlot* screen(int classic) {
        switch (classic) {
        case 0: return CWinClassicFirst::sharedPtr();
        case 1: return CWinClassicThird::sharedPtr();
        case 2: return CWinSlotNinja::sharedPtr();
        default: return CWinSlotEgypt::sharedPtr();
        }
    }
    // The panels over the desk (level-up and the like), closed as a player
    // closes them: their first visible button.
    bool clearPanels() {
        CWinDesktop* desk = CWinDesktop::sharedWinDesktop();
        return waitFor([&] {
            engine::Node* tips = desk->getTipsLayer();
            if (!tips || tips->getChildren().empty()) return true;
            engine::ui::Button* button = nullptr;
            std::function<void(engine::Node*)> walk = [&](engine::Node* n) {
                if (button || !n->isVisible()) return;
                if (auto* b = dynamic_cast<engine::ui::Button*>(n))
                    if (b->isEnabled() && b->isTouchEnabled()) button = b;
                for (engine::Node* c : n->getChildren()) walk(c);
            };
            walk(tips->getChildren().back());
            if (button) tap(button);
            return false;
        }, 60);
    }
    // A guest at level 25 (every classic entry open), with the four
    // packages on the resource server.
    void startAtLevel25(const std::vector<std::string>& extra = {}) {
        const std::string content = dir + "/content";
        const std::string tool = std::string(TM_SOURCE_DIR) + "/tools/build-packages";
        ASSERT_EQ(std::system(("'" + tool + "' '" + content +
                               "/res' classic_first classic_third slot_ninja slot_egypt >/dev/null")
                                  .c_str()),
                  0);
        std::vector<std::string> args = {"--dev", "--content", content};
        args.insert(args.end(), extra.begin(), extra.end());
        startServer(args);
        startClient();
        tapGuest();
        ASSERT_TRUE(waitFor([] { return inPlay(); })) << "did not reach the play state";
        // The classic entries open at levels 3, 8, 15 and 25.
        CMessage grant;
        grant.setCmdId(9001);
        grant.setInt(0);
        grant.setInt(0);
        grant.setInt(400000);
        CMessageSend::sharedMessageSend()->sendMsg(grant);
        ASSERT_TRUE(waitFor([] { return CPlayer::sharedPlayer()->getLevel() >= 25; }))
            << "level " << CPlayer::sharedPlayer()->getLevel();
        driver->stepFrames(30);
        ASSERT_TRUE(clearPanels()) << "the level-up panels stayed";
    }
    // From the lobby by the card's button; the screen at rest, lowest bet.
    void enterByCard(int classic) {
        CWinDesktop* desk = CWinDesktop::sharedWinDesktop();
        desk->changeGame(GAME_TYPE_LOBBY);
        CWinGameMain* lobby = CWinGameMain::sharedWinGameMain();
        ASSERT_TRUE(waitFor([&] { return lobby->isRunning() && lobby->getRootPanel(); }));
        engine::ui::Widget* card =
            engine::ui::Helper::seekWidgetByName(lobby->getRootPanel(), "classic" + std::to_string(classic));
        ASSERT_NE(card, nullptr);
        const int selects = count(replies, cmd::in::ClassicSelected);
        ASSERT_TRUE(tap(card->seekByName("classicBtn")));
        ASSERT_TRUE(waitFor([&] { return count(replies, cmd::in::ClassicSelected) > selects; }))
            << "the card's 1001 was not answered";
        CWinBaseSlot* s = screen(classic);
        ASSERT_TRUE(waitFor([&] { return s->isRunning() && s->getParent() == desk->getGameLayer(); }, 60))
            << "the screen did not open";
        EXPECT_EQ(s->getMachine(), CMachineManager::sharedMachineManager()->getClassicByIndex(classic));
        ASSERT_TRUE(waitFor([&] { return s->getMenuBottom() && s->getMenuBottom()->getRootPanel(); }));
        ASSERT_TRUE(clearPanels());
        // The lowest bet of the machine's list, so that the coins last.
        engine::ui::Widget* bar = s->getMenuBottom()->getRootPanel();
        // The buttons wrap around: down until the bet jumps to the top, then up once.
        for (int k = 0; k < 24; ++k) {
            const int before = s->getMenuBottom()->getTotalBet();
            tap(engine::ui::Helper::seekWidgetByName(bar, "Button_bet_down"));
            if (s->getMenuBottom()->getTotalBet() > before) {
                tap(engine::ui::Helper::seekWidgetByName(bar, "Button_bet_up"));
                break;
            }
        }
        ASSERT_LE(s->getMenuBottom()->getTotalBet(), static_cast<int>(CPlayer::sharedPlayer()->getGold()));
    }
    bool tapSpin(int classic) {
        CWinBaseSlot* s = screen(classic);
        return tap(engine::ui::Helper::seekWidgetByName(s->getMenuBottom()->getRootPanel(), "Button_spin"));
    }
    // The close button of a panel a spin opened (big win, jackpot), tapped once shown.
    void closeShownPanels() {
        if (engine::Node* tips = CWinDesktop::sharedWinDesktop()->getTipsLayer())
            for (engine::Node* n : tips->getChildren())
                if (auto* close = engine::ui::Helper::seekWidgetByName(n, "closeBtn"))
                    if (close->isVisible()) tap(close);
    }
    bool waitIdle(CWinBaseSlot* s) {
        return waitFor([&] {
            closeShownPanels();
            return s->getSpinStatus() == SPIN_IDLE;
        }, 60);
    }

    // A matrix that pays nothing on any machine of the list (the server's
    // own losing matrix): no two equal icons start a line, no bonus icon.
    static std::vector<uint8_t> losingStops() {
        static const uint8_t col0[4] = {1, 2, 3, 5}, col1[4] = {6, 7, 8, 9}, rest[4] = {10, 11, 6, 7};
        std::vector<uint8_t> cells(20, 0);
        for (int c = 0; c < 5; ++c)
            for (int r = 0; r < 4; ++r)
                cells[static_cast<size_t>(5 * r + c)] = c == 0 ? col0[r] : c == 1 ? col1[r] : rest[(r + c) % 4];
        return cells;
    }
    // Taps spin and waits for the answer (returns false when none came).
    bool spinOnce(int classic) {
        CWinBaseSlot* s = screen(classic);
        const int answers = count(replies, cmd::in::ClassicSpin);
        const int sent = count(requests, cmd::out::ClassicSpin);
        // A player presses spin once the screen is at rest and not locked
        // (a five-of-a-kind celebration holds it for a moment).
        if (!waitFor([&] {
                closeShownPanels();
                return s->getSpinStatus() == SPIN_IDLE && !CWinDesktop::sharedWinDesktop()->isScreenLocked();
            }, 30))
            return false;
        // Level-up panels a big bet's experience opened.
        if (!clearPanels()) return false;
        if (!tapSpin(classic)) return false;
        if (!waitFor([&] { return count(requests, cmd::out::ClassicSpin) > sent; })) return false;
        return waitFor([&] { return count(replies, cmd::in::ClassicSpin) > answers; });
    }
    // Back to the lobby by the top menu's button.
    bool backToLobby() {
        CWinDesktop* desk = CWinDesktop::sharedWinDesktop();
        engine::Node* menu = desk->getMenuLayer();
        engine::ui::Widget* button = nullptr;
        std::function<void(engine::Node*)> walk = [&](engine::Node* n) {
            if (button) return;
            if (auto* w = dynamic_cast<engine::ui::Widget*>(n))
                if (w->getName() == "Button_lobby") button = w;
            for (engine::Node* c : n->getChildren()) walk(c);
        };
        if (menu) walk(menu);
        if (!button || !clearPanels()) return false;
        // The button takes taps once the screen is at rest.
        if (!waitFor([&] { return button->isTouchEnabled(); }, 10) || !tap(button)) return false;
        CWinGameMain* lobby = CWinGameMain::sharedWinGameMain();
        return waitFor([&] { return lobby->isRunning() && lobby->getParent() == desk->getGameLayer(); }, 30);
    }
    bool tap(engine::ui::Widget* w) {
        if (!w) return false;
        driver->tapAndStep(engine::ui::Helper::worldCenter(w));
        return true;
    }
};

}  // namespace e2e
