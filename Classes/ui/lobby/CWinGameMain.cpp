/*
 * Builds the lobby from its layout file and drives it while it is on screen: a row of video
 * machines, a row of classic ones, corner buttons, a chest and an activity carousel. enter()
 * builds the tree and subscribes to events, update() polls player, download and jackpot state, and
 * exit() tears the tree down while the shared node lives on. A tap sends a select message; the
 * reply arrives in receiveEnterMachine() or receiveEnterClassic(), which open the machine or queue
 * its download for updateDownloads() to finish. Panels made elsewhere are reached through hooks().
 */
#include "Classes/ui/lobby/CWinGameMain.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/common/CGameCommon.h"
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/resource/CGameResourceManager.h"
#include "Classes/resource/CResourceData.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/CWinLoadingPanel.h"
#include "engine/action/Actions.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"

#include <algorithm>

using engine::ui::Button;
using engine::ui::Helper;
using engine::ui::ImageView;
using engine::ui::LoadingBar;
using engine::ui::ScrollView;
using engine::ui::TextAtlas;
using engine::ui::TextBMFont;
using engine::ui::Widget;

namespace {

// enter() observes these three names and exit() unobserves them, so both must go through the same
// constants or a subscription would outlive the widgets it updates.
const char* const kMailEvent = "mail_update_event";
const char* const kFacebookEvent = "facebook_state_update_event";
const char* const kLevelEvent = "update_level_exp_event";
const char* const kGm = "ui/gameMain/";
const char* const kLoadNumFont = "ui/images/bmpTxt/loadNum.fnt";
const char* const kLockFont = "ui/images/bmpTxt/mailfnt.fnt";
const char* const kActivityWait = "anim/effect/Loading0820001/skeleton.json";

constexpr int kLoadingPanelZ = 100;
constexpr int kFriendListZ = 10;

// The position in both tables is the machine index, the same number that serves as card tag,
// picture file number and server index, so entries can't be reordered on their own.
const char* const kVideoPackages[CWinGameMain::kRowCards] = {"", "machine_second", "machine_third", "machine_four"};
const char* const kClassicPackages[CWinGameMain::kRowCards] = {"classic_first", "classic_third", "slot_ninja",
                                                               "slot_egypt"};

std::string gm(const std::string& file) {
    return kGm + file;
}

// Cuts the last five characters, the length of ".json", so the path must end in exactly that:
// "a/skeleton.json" becomes "a/skeleton.atlas".
std::string atlasFor(const std::string& json) {
    return json.substr(0, json.size() - 5) + ".atlas";
}

// An interval above 0 starts the clip without looping and hands the pause to setIntervalPlay(); 0
// loops it without a pause. The atlas must lie beside the json under the same base name.
CSpineAnimation* makeAnimation(const std::string& json, float x, float y, float interval) {
    CSpineAnimation* anim = CSpineAnimation::create(json, atlasFor(json), 1.f);
    anim->setPosition(x, y);
    if (interval > 0.f) {
        anim->setAnimation("animation", false);
        anim->setIntervalPlay(interval, false);
    } else {
        anim->setAnimation("animation", true);
    }
    return anim;
}

ImageView* image(const std::string& file, float x, float y) {
    ImageView* v = ImageView::create(file);
    v->setPosition(x, y);
    return v;
}

// Fade out 2 s, hold 3 s, fade in 2 s, hold 3 s, for ever.
void blink(engine::Node* node) {
    node->runAction(engine::RepeatForever::create(engine::Sequence::create(
        engine::FadeOut::create(2.f), engine::DelayTime::create(3.f), engine::FadeIn::create(2.f),
        engine::DelayTime::create(3.f), nullptr)));
}

// Visibility and touch are separate because a widget may be on show without reacting, as the chest
// reel is during its last countdown. A null widget is skipped, so callers can pass a lookup result
// unchecked.
void setShown(Widget* w, bool shown, bool touch) {
    if (!w) return;
    w->setVisible(shown);
    w->setTouchEnabled(touch);
}

float visibleWidth() {
    return engine::Director::getInstance()->getVisibleSize().width;
}

// Must yield the names that initMachine() and initClassic() give their cards, since download
// records find their card by it: SelectVideo with 2 gives "machine2". A kind other than
// SelectVideo counts as classic.
std::string cardName(short kind, int index) {
    return (kind == cmd::out::SelectVideo ? "machine" : "classic") + std::to_string(index);
}

}  // namespace

namespace {
CWinGameMain* s_sharedCWinGameMain = nullptr;
}  // namespace

// The static pointer keeps the creating reference, so leaving the screen doesn't destroy the
// lobby. Fields that exit() doesn't clear, m_classicShown among them, therefore carry over to the
// next showing.
CWinGameMain* CWinGameMain::sharedWinGameMain() {
    if (!s_sharedCWinGameMain) s_sharedCWinGameMain = new CWinGameMain();
    return s_sharedCWinGameMain;
}

void CWinGameMain::destroyInstance() {
    if (!s_sharedCWinGameMain) return;
    // Detaching comes before release(): with no parent holding it, the release may free the
    // object, and a call on it afterwards would touch freed memory.
    s_sharedCWinGameMain->removeFromParent();
    s_sharedCWinGameMain->release();
    s_sharedCWinGameMain = nullptr;
}

// A function-local static is built on first use, so other modules can fill in hooks at any point
// of start-up. Entries may be empty, and calling an empty std::function throws, hence the test
// before each call in this class.
LobbyHooks& CWinGameMain::hooks() {
    static LobbyHooks h;
    return h;
}

const char* CWinGameMain::packageFor(short kind, int index) {
    // The range test has to precede the table lookups, as the index can come straight from a
    // server reply. Callers treat nullptr as "no such machine" and drop the request.
    if (index < 0 || index >= kRowCards) return nullptr;
    if (kind == cmd::out::SelectVideo) return kVideoPackages[index];
    if (kind == cmd::out::SelectClassic) return kClassicPackages[index];
    return nullptr;
}

void CWinGameMain::registerLobby() {
    // The callbacks capture nothing and look the lobby up when they run, so they remain valid
    // after destroyInstance(). The price is that a late callback creates a fresh, off-screen
    // lobby, which the isRunning() tests in the reply handlers then turn away.
    CWinDesktop::setGameWindow(GAME_TYPE_LOBBY, [] { return sharedWinGameMain(); });
    CMachineManager::Listener& l = CMachineManager::sharedMachineManager()->listener();
    l.receiveEnterMachine = [](int i) { sharedWinGameMain()->receiveEnterMachine(static_cast<char>(i)); };
    l.receiveEnterClassic = [](int i) { sharedWinGameMain()->receiveEnterClassic(static_cast<char>(i)); };
    l.unlockMachineSuccess = [](int kind, int i) {
        sharedWinGameMain()->unlockMachineSuccess(static_cast<char>(kind), static_cast<char>(i));
    };
    // The activity is over: the lobby is rebuilt so that its page goes away.
    CMessageReceive::sharedMessageReceive()->setHandler(cmd::in::ActivityEnded, [](CMessage*) {
        CPlayer::sharedPlayer()->setActivityDataState(0);
        CPlayer::sharedPlayer()->setActivityDataTime(0);
        if (sharedWinGameMain()->isRunning()) CWinDesktop::sharedWinDesktop()->changeGame(GAME_TYPE_LOBBY);
    });
}

// Gives nullptr both when the name is absent and when no layout is up, so code that runs before
// enter() or after exit() finds nothing instead of following a stale pointer.
Widget* CWinGameMain::seek(const std::string& name) const {
    return m_rootPanel ? Helper::seekWidgetByName(m_rootPanel, name) : nullptr;
}

// Needed where a name occurs more than once in the layout: "tanImg" exists under both
// Image_facebook and Image_vip, and a search from the root could return the wrong one.
Widget* CWinGameMain::seekUnder(const std::string& parent, const std::string& name) const {
    Widget* p = seek(parent);
    return p ? p->seekByName(name) : nullptr;
}

// Routes a widget's touches to onClick(), which looks at the tag first and the name second. A
// button absent from the layout arrives as null and is simply left unwired.
void CWinGameMain::wire(Widget* w) {
    if (!w) return;
    w->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
}

void CWinGameMain::enter() {
    m_friendListMoving = false;
    m_touchGroup = engine::ui::UILayer::create();
    Widget* root = engine::ui::LayoutLoader::getInstance().widgetFromFile(kLayout);
    // Without a layout the method stops before scheduling updates or observing events. m_rootPanel
    // is still null from the last exit(), so every later seek() returns nothing.
    if (!root) {
        engine::log("Lobby: layout %s could not be loaded", kLayout);
        m_touchGroup = nullptr;
        return;
    }
    m_touchGroup->addWidget(root);
    m_rootPanel = Helper::seekWidgetByName(root, "Panel_1");
    if (!m_rootPanel) m_rootPanel = root;
    // Half the difference between screen and panel centres the panel. For example, a 1280-wide
    // panel on a 1136-wide screen gives -72. In panel coordinates the left screen edge is then at
    // -offset (72) and the right one at visibleWidth() - offset (1208), which is why the
    // placements below keep subtracting it.
    m_offsetX = static_cast<short>((visibleWidth() - m_rootPanel->getContentSize().width) * 0.5f);
    const float offset = m_offsetX;
    m_rootPanel->setPositionX(offset);

    m_liveImage = seek("Image_live");
    wire(seekUnder("Image_facebook", "Button_facebook"));
    wire(seekUnder("Image_live", "Button_live"));
    wire(seekUnder("Image_vip", "Button_vip"));
    wire(seekUnder("Image_chest", "Button_chest"));
    wire(seekUnder("Image_chest", "Button_chest_reel"));
    wire(seekUnder("Image_mail", "Button_mail"));
    wire(seek("getCoinFree"));

    updateVipTan();
    updateFacebookState();
    addChild(m_touchGroup.get());
    // Both rows must be built before the hidden one is parked, because each init function ends by
    // setting its row to the left screen edge. Which row is parked depends on m_classicShown, so a
    // player returning from a machine finds the row they left.
    initMachine(offset);
    initClassic(offset);
    if (m_classicShown) {
        if (Widget* v = seek("ScrollView_machine")) v->setPositionX(kVideoInnerExtra - offset);
    } else {
        if (Widget* c = seek("ScrollView_classic")) c->setPositionX(offset - kClassicSlide);
    }

    CPlayer* player = CPlayer::sharedPlayer();
    // The same limit as the Button_live branch of onClick(), which wants a level above 9. Change
    // both together, or the picture and the tap will disagree.
    if (player->getLevel() <= 9 && m_liveImage) {
        if (auto* live = dynamic_cast<ImageView*>(m_liveImage)) live->loadTexture(gm("liveDisable.png"));
        if (Widget* b = m_liveImage->seekByName("Button_live")) b->setVisible(false);
        if (Widget* t = m_liveImage->seekByName("Image_live_txt")) t->setVisible(false);
    }

    // The right screen edge in panel coordinates. Icons sit 164 apart, counted from that edge:
    // with a 1136-wide screen and offset -72, right is 1208 and Image_live lands at 1108, which is
    // 1036 on screen, 100 from the edge.
    const float right = visibleWidth() - offset;
    const struct {
        const char* name;
        float fromRight;
    } corners[] = {{"Image_live", 100}, {"Image_facebook", 264}, {"Image_mail", 428}, {"Image_vip", 592},
                   {"getCoinFree", 756}};
    for (const auto& c : corners)
        if (Widget* w = seek(c.name)) w->setPositionX(right - c.fromRight);
    if (Widget* chest = seek("Image_chest")) chest->setPositionX(122 - offset);

    showVip();
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_LOBBY);

    if (hooks().friendList) {
        if (engine::Node* list = hooks().friendList()) {
            // The old parent may hold the last reference to the list, so it is kept alive across
            // the removal and the new addChild(). It starts at y -220, from where
            // friendListMoveUp() slides it to 0.
            engine::RefPtr<engine::Node> keep(list);
            if (list->getParent()) list->removeFromParent();
            list->setPositionY(-220.f);
            m_rootPanel->addChild(list, kFriendListZ);
        }
    }

    scheduleUpdate();

    if (player->getDailyBonusState() == 1) {
        // The state moves from 1 to 2 before anything is queued, so coming back to the lobby
        // doesn't queue the bonus panels a second time. It moves on even if no panel hook is set.
        player->setDailyBonusState(2);
        CWinDesktop* desk = CWinDesktop::sharedWinDesktop();
        if (hooks().dailyBonusPanel) {
            desk->addDelayTipChild(hooks().dailyBonusPanel(player->getDailyBonusCount()));
        } else {
            engine::log("Lobby: no daily bonus panel yet");
        }
        if (player->getIsFreeDailyTurntable()) {
            if (hooks().collectBonusPanel) {
                desk->addDelayTipChild(hooks().collectBonusPanel(2));
            } else {
                engine::log("Lobby: no collect bonus panel yet");
            }
        }
    }

    if (Widget* reel = seekUnder("Image_chest", "Button_chest_reel"))
        reel->addChild(makeAnimation("anim/effect/pang0730/skeleton.json", 0, 0, 3.f));
    addChild(makeAnimation("anim/effect/shuyepiao0721001/skeleton.json", 700, 420, 2.f));

    // At -offset the row switch sits at the left screen edge whatever the screen width. Its
    // picture is chosen later by updateClassic(), which also tells whether the classic row is
    // still locked.
    if (Widget* sw = seek("Image_machine")) {
        sw->setPositionX(-offset);
        sw->setTouchEnabled(true);
        wire(sw);
    }
    updateMail();
    updateClassic();

    auto& bus = engine::EventBus::getInstance();
    bus.observe(this, kFacebookEvent, [this](engine::Ref* o) { updateFacebookState(o); });
    bus.observe(this, kMailEvent, [this](engine::Ref* o) { updateMail(o); });
    bus.observe(this, kLevelEvent, [this](engine::Ref* o) { updateClassic(o); });

    // Downloads still running carry on showing their progress on the new cards.
    m_loadQueue.clear();
    CGameResourceManager* res = CGameResourceManager::sharedGameResourceManager();
    // The old records pointed at cards of the previous showing, so the queue is filled again from
    // what the resource manager reports, paired with the cards just built.
    for (short kind : {cmd::out::SelectVideo, cmd::out::SelectClassic}) {
        for (int i = 0; i < kRowCards; ++i) {
            const char* pkg = packageFor(kind, i);
            if (!pkg || !*pkg || !res->isLoadByMachineName(pkg)) continue;
            // openWhenLoaded is false here: a download that began on an earlier visit shows its
            // progress but doesn't pull the player into the machine when it ends.
            addLoadMachine(static_cast<char>(i), pkg, seek(cardName(kind, i)), false, kind);
        }
    }

    if (hooks().requestAnnouncement) hooks().requestAnnouncement();

    // Reached when the screen is at least 232 units narrower than the panel, since the offset is
    // half the difference.
    if (m_offsetX <= -116) {
        if (Widget* tip = seekUnder("Button_chest", "Image_20")) tip->setVisible(false);
    }
}

// Clears what belongs to one showing. The jackpot labels, pages and marker are part of the tree
// that exit() drops next, and m_modelMoving must fall because a row switch cut short may never
// reach the callback that clears it. The frame count starts at 1, not 0, since 0 is divisible by
// any interval and would trigger the periodic work on the first frame.
void CWinGameMain::reset() {
    m_modelMoving = false;
    m_classicJackpots.clear();
    m_pages.clear();
    m_frameCount = 1;
    m_activityWidth = 0;
    m_pageIndex = 0;
    m_pageCount = 0;
    m_pageMarker = nullptr;
    m_activityResNames.clear();
}

// Updates and events stop before the children go, so neither can reach a half-removed tree. The
// pointers are nulled last, which makes seek() and update() do nothing until the next enter().
void CWinGameMain::exit() {
    reset();
    unscheduleUpdate();
    auto& bus = engine::EventBus::getInstance();
    bus.unobserve(this, kFacebookEvent);
    bus.unobserve(this, kMailEvent);
    bus.unobserve(this, kLevelEvent);
    removeAllChildren();
    m_touchGroup = nullptr;
    m_rootPanel = nullptr;
    m_liveImage = nullptr;
}

// Reserves the space for the carousel and leaves m_activityWidth at 310, or at 0 when there is
// neither an activity nor an announcement; initMachine() shifts its content by that width. With
// activities the area shows a waiting animation until update() sees their resources loaded and
// calls initActivityList().
void CWinGameMain::buildActivityArea(Widget* scroll) {
    CPlayer* player = CPlayer::sharedPlayer();
    const std::vector<ActivityData> activities = player->getActivityListVec();
    const bool announcement = hooks().announcementAvailable && hooks().announcementAvailable();
    m_activityWidth = 0;
    if (activities.empty() && !announcement) return;

    Widget* area = Widget::create();
    area->setName("Panel_activity");
    area->setPosition(290, 277);
    ImageView* bg = image(gm("actionBg.png"), 0, -10);
    bg->setName("Image_bg");
    if (!activities.empty()) {
        // Names such as "act_12" for resource id 12 are what update() polls. initActivityList()
        // builds the picture path from the same prefix, so the two must stay in step.
        for (const ActivityData& a : activities) m_activityResNames.push_back("act_" + std::to_string(a.getResourceId()));
        area->addChild(image(gm("loadBg.png"), 0, 0));
        area->addChild(bg, 1);
        bg->addChild(makeAnimation(kActivityWait, 0, 0, 0.f));
    } else {
        area->addChild(bg, 1);
    }
    // The area has to be attached before initActivityList() runs, because that method finds it by
    // searching for "Panel_activity" from the root panel.
    scroll->addChild(area);
    m_activityWidth = 310;
    // With only the announcement the carousel can be built at once.
    if (activities.empty()) initActivityList();
}

void CWinGameMain::initMachine(float offset) {
    auto* scroll = dynamic_cast<ScrollView*>(seek("ScrollView_machine"));
    if (!scroll) {
        engine::log("Lobby: the layout has no ScrollView_machine");
        return;
    }
    buildActivityArea(scroll);

    Button* reward = Button::create(gm("rewards.png"));
    reward->setName("rewardBtn");
    // The tag must lie outside 0..3. onClick() takes those values for a machine index and would
    // ask for a video machine instead of opening the rewards.
    reward->setTag(kTagActionPage);
    reward->setPosition(m_activityWidth + 250.f, 267.f);
    wire(reward);
    scroll->addChild(reward);
    // From here m_activityWidth also covers the reward button: 0 becomes 200, or 310 becomes 510.
    // Card i is centred at width + 320 + 341 * i, so without activities the cards stand at 520,
    // 861, 1202 and 1543. getMachineFirstStartBtnPosition() relies on this final value.
    m_activityWidth += 200;

    CPlayer* player = CPlayer::sharedPlayer();
    const int level = player->getLevel();
    CMachineManager* machines = CMachineManager::sharedMachineManager();
    const size_t known = machines->getMachineList().size();
    for (int i = 0; i < kRowCards; ++i) {
        Widget* card = Widget::create();
        card->setName("machine" + std::to_string(i));
        card->setPosition(m_activityWidth + 320.f + 341.f * i, 267.f);
        ImageView* picture = image(gm("machine_" + std::to_string(i) + ".png"), 0, 22);
        picture->setName("machineImg");
        card->addChild(picture);

        ImageView* front = image(gm("machine_bg.png"), 0, 0);
        front->setName("firstMachine");
        front->setTag(i);
        front->setTouchEnabled(true);
        wire(front);
        front->addChild(image(gm("title_" + std::to_string(i) + ".png"), 0, 170));
        card->addChild(front, 1);

        switch (i) {
        case 0:
            picture->addChild(makeAnimation("anim/effect/renwutexiao0629001/skeleton.json", 50, -2, 0.f));
            break;
        case 1:
            picture->addChild(makeAnimation("anim/effect/renwutexiao0629002/skeleton.json", 45, -22, 2.f));
            picture->addChild(makeAnimation("anim/effect/renyupaopao0831001/skeleton.json", 8, -120, 0.f));
            break;
        case 2:
            picture->addChild(makeAnimation("anim/effect/renwutexiao0629002/skeleton.json", 35, 87, 3.f));
            picture->addChild(makeAnimation("anim/effect/zhousishandian0831/skeleton.json", 0, 12, 0.f));
            break;
        default:
            card->addChild(makeAnimation("anim/effect/aodexiuxi0901/skeleton.json", 0, -72, 0.f));
            break;
        }

        // Only look the record up when the list has it (a short list is logged once by the catalogue).
        CMachine* machine = static_cast<size_t>(i) < known ? machines->getMachineByIndex(i) : nullptr;
        const bool active = machine && machine->getIsActived();
        // Machine i opens at level 10 * i or through its own active flag. At level 15 machine 1
        // (needs 10) gets a start button, while machine 2 (needs 20) is shown locked unless it is
        // active. A missing record counts as inactive, leaving the level to decide.
        if (!active && level < 10 * i) {
            ImageView* disable = image(gm("level_" + std::to_string(i) + ".png"), 0, -137);
            disable->setName("disable");
            // The locked picture carries the index and is wired too, so tapping a locked machine
            // still sends the select message and the answer is left to the server.
            disable->setTag(i);
            disable->setTouchEnabled(true);
            wire(disable);
            card->addChild(disable);
            ImageView* unlock = image(gm("machine_unlock.png"), 0, -137);
            unlock->setName("unlock");
            blink(unlock);
            card->addChild(unlock);
            ImageView* lockBg = image(gm("machine_load_sign1.png"), -104, -181);
            lockBg->setName("lockBg");
            picture->addChild(lockBg, 1);
            ImageView* lock = image(gm("main_lock.png"), -104, -185);
            lock->setName("lock");
            picture->addChild(lock, 1);
        } else {
            Button* start = Button::create(gm("start.png"));
            start->setName("startBtn");
            start->setTag(i);
            start->setPosition(0, -137);
            wire(start);
            card->addChild(start);
        }

        for (int k = 0; k < 10; ++k) {
            // Each machine's ten stars stand for ten levels. At level 13 machine 0 has all ten lit
            // and machine 1 has three, for 11, 12 and 13. Unlit stars are created without a
            // picture but keep their name and place, in two rows of five.
            const bool lit = level >= 10 * i + k + 1;
            ImageView* star = lit ? ImageView::create(gm("star.png")) : ImageView::create();
            star->setName("star" + std::to_string(k));
            star->setPosition(k < 5 ? -45.f + 22.f * k : -45.f + 22.f * (k - 5), k < 5 ? -180.f : -202.f);
            picture->addChild(star);
        }
        scroll->addChild(card);
    }

    // The view stays touchable: only then does a card dragged sideways
    // slide the row, and the last card comes into view on a narrow screen.
    scroll->setContentSize(engine::Size(visibleWidth(), 530.f));
    // The inner width follows m_activityWidth, so the last card can still be scrolled to when the
    // carousel pushes the row to the right.
    scroll->setInnerContainerSize(engine::Size(m_activityWidth + kVideoInnerExtra, 530.f));
    scroll->setPositionX(-offset);
}

void CWinGameMain::initClassic(float offset) {
    auto* scroll = dynamic_cast<ScrollView*>(seek("ScrollView_classic"));
    if (!scroll) {
        engine::log("Lobby: the layout has no ScrollView_classic");
        return;
    }
    CPlayer* player = CPlayer::sharedPlayer();
    CMachineManager* machines = CMachineManager::sharedMachineManager();
    const int level = player->getLevel();
    // The first three open at levels 10, 15 and 20 or by their unlock flag; the fourth has no
    // level and depends on its flag alone. That is why its lock below shows a gem instead of a
    // level text.
    const bool locked[4] = {level <= 9 && !machines->getClassicFirstUnlock(),
                            level <= 14 && !machines->getClassicSecondUnlock(),
                            level <= 19 && !machines->getClassicThirdUnlock(), !machines->getClassicFourUnlock()};
    const char* const levelTexts[3] = {"Lv10", "Lv15", "Lv20"};

    for (int i = 0; i < 5; ++i) {
        Widget* card = Widget::create();
        card->setPosition(250.f + 200.f * i, 270.f);
        ImageView* picture = image(gm("classic_" + std::to_string(i) + ".png"), 0, -17);
        card->addChild(picture);
        card->addChild(image(gm("classicBg.png"), 0, -17));
        ImageView* title = image(gm("classic_title_" + std::to_string(i) + ".png"), -60, 150);
        title->setAnchorPoint(engine::Vec2(0.f, 0.5f));
        card->addChild(title);
        scroll->addChild(card);

        // The fifth card is a padlocked picture with no name, tag, listener or jackpot. Skipping
        // the rest is required: locked has four entries, and reading locked[4] would run past its
        // end.
        if (i == 4) {
            card->addChild(image(gm("machine_load_sign1.png"), 0, -140));
            card->addChild(image(gm("main_lock.png"), 0, -145));
            continue;
        }
        card->setName("classic" + std::to_string(i));
        // Classic cards use tags 0..3 just as video cards do, so they need their own listener;
        // through wire() a tap on classic 2 would select video machine 2.
        auto classicTap = [this](engine::Ref* s, Widget::TouchEventType t) { onClassicClick(s, t); };
        picture->setTag(i);
        picture->setTouchEnabled(true);
        picture->addTouchEventListener(classicTap);
        Button* btn = Button::create(gm("classicBtn.png"));
        btn->setName("classicBtn");
        btn->setPosition(-2, -143);
        btn->setTag(i);
        btn->addTouchEventListener(classicTap);
        card->addChild(btn);

        TextBMFont* jackpot = TextBMFont::create("0", kLoadNumFont);
        jackpot->setName("jackpot");
        jackpot->setPosition(0, -210);
        card->addChild(jackpot);
        // Pushed in card order, because update() uses the position in this list as the classic
        // index when it asks for the jackpot.
        m_classicJackpots.push_back(jackpot);

        if (!locked[i]) continue;
        ImageView* sign = image(gm("machine_load_sign1.png"), -1, -138);
        sign->setName("lockBg");
        card->addChild(sign);
        if (i < 3) {
            TextBMFont* lv = TextBMFont::create(levelTexts[i], kLockFont);
            lv->setName("lockLevel");
            lv->setScale(0.9f);
            lv->setPosition(-1, -140);
            card->addChild(lv);
        } else {
            ImageView* gem = image("ui/menu_top/gem.png", 0, -148);
            gem->setName("lockGem");
            card->addChild(gem);
        }
        ImageView* lock = image(gm("main_lock.png"), -1, -143);
        lock->setName("lock");
        blink(lock);
        card->addChild(lock);
    }

    scroll->setTouchEnabled(false);
    scroll->setContentSize(engine::Size(visibleWidth(), 730.f));
    scroll->setInnerContainerSize(engine::Size(1250.f, 730.f));
    scroll->setPositionX(-offset);
}

// Locked means level 9 or lower and none of the four classic machines unlocked. A single unlock
// opens the whole row, with the other cards keeping their own padlocks.
bool CWinGameMain::classicRowLocked() const {
    CMachineManager* m = CMachineManager::sharedMachineManager();
    return CPlayer::sharedPlayer()->getLevel() <= 9 && !m->getClassicFirstUnlock() && !m->getClassicSecondUnlock() &&
           !m->getClassicThirdUnlock() && !m->getClassicFourUnlock();
}

// Reads m_classicShown, so a caller that switches rows must set the flag first. While the row is
// locked the picture stays touchable, as onClick() turns that tap into a select request for
// classic 0.
void CWinGameMain::showRowSwitch() {
    auto* sw = dynamic_cast<ImageView*>(seek("Image_machine"));
    if (!sw) return;
    if (classicRowLocked()) {
        sw->loadTexture(gm("classic_lock.png"));
    } else {
        sw->setTouchEnabled(true);
        sw->loadTexture(gm(m_classicShown ? "machine1.png" : "machine2.png"));
    }
}

void CWinGameMain::updateClassic(engine::Ref*) {
    showRowSwitch();
}

// Slides one row out in 0.3 s and the other in over 0.4 or 0.5 s. m_modelMoving is cleared by the
// incoming row, which finishes last, so onClick() ignores the switch until both rows are at rest.
// If either row is missing the method leaves before raising the flag, which nothing would clear
// then.
void CWinGameMain::changeShowModel(SHOW_MODEL_TYPE type) {
    Widget* video = seek("ScrollView_machine");
    Widget* classic = seek("ScrollView_classic");
    if (!video || !classic) return;
    const float offset = m_offsetX;
    m_modelMoving = true;
    auto done = engine::CallFunc::create([this] { m_modelMoving = false; });
    if (type == SHOW_MODEL_VIDEO) {
        classic->runAction(
            engine::EaseSineOut::create(engine::MoveTo::create(0.3f, engine::Vec2(offset - kClassicSlide, kRowY))));
        video->runAction(engine::Sequence::create(
            engine::EaseElasticOut::create(engine::MoveTo::create(0.4f, engine::Vec2(-offset, kRowY))), done,
            nullptr));
        m_classicShown = false;
    } else {
        video->runAction(engine::EaseSineOut::create(
            engine::MoveTo::create(0.3f, engine::Vec2(m_activityWidth - offset + kVideoInnerExtra, kRowY))));
        classic->runAction(engine::Sequence::create(
            engine::EaseElasticOut::create(engine::MoveTo::create(0.5f, engine::Vec2(-offset, kRowY))), done,
            nullptr));
        m_classicShown = true;
    }
    showRowSwitch();
}

// Without a hook the count is 0, which hides badge and number. The text is left alone in that case
// because the label is not visible.
void CWinGameMain::updateMail(engine::Ref*) {
    const int unread = hooks().unreadMailCount ? hooks().unreadMailCount() : 0;
    Widget* bg = seekUnder("Image_mail", "Image_mail_bg");
    auto* label = dynamic_cast<TextAtlas*>(seekUnder("Image_mail", "AtlasLabel_mail"));
    if (bg) bg->setVisible(unread > 0);
    if (label) {
        label->setVisible(unread > 0);
        if (unread > 0) label->setString(std::to_string(unread));
    }
}

// Can only hide the dot. It comes back with the fresh layout that enter() loads, and is hidden
// again there if the data is already initialised.
void CWinGameMain::updateFacebookState(engine::Ref*) {
    if (!CPlayer::sharedPlayer()->getIsFBDataInit()) return;
    if (Widget* dot = seekUnder("Image_facebook", "tanImg")) dot->setVisible(false);
}

void CWinGameMain::updateVipTan() {
    Widget* dot = seekUnder("Image_vip", "tanImg");
    if (!dot) return;
    dot->setVisible(hooks().vipHasReward && hooks().vipHasReward());
}

void CWinGameMain::showVip() {
    if (!isRunning()) return;
    auto* badge = dynamic_cast<ImageView*>(seekUnder("Image_vip", "Image_vip_level"));
    if (badge) badge->loadTexture(gm("vip" + std::to_string(CPlayer::sharedPlayer()->getVipLevel()) + ".png"));
}

void CWinGameMain::updateChestCollectCount() {
    Widget* chest = seek("Image_chest");
    if (!chest) return;
    const int n = CPlayer::sharedPlayer()->getCollectCount();
    // Dot k shows once k chests have been collected: a count of 5 lights dots 1 to 5.
    for (int k = 1; k <= 9; ++k)
        if (Widget* dot = chest->seekByName("Image_collect" + std::to_string(k))) dot->setVisible(n >= k);
}

void CWinGameMain::friendListMoveUp() {
    if (m_friendListMoving) return;
    engine::Node* list = hooks().friendList ? hooks().friendList() : nullptr;
    if (!list) {
        engine::log("Lobby: no friend list yet");
        return;
    }
    // Raised only after the list is known to exist; set earlier, a missing list would leave it
    // true and block later taps until the next enter(). The callback lowers it after the 0.2 s
    // slide.
    m_friendListMoving = true;
    list->runAction(engine::Sequence::create(
        engine::MoveTo::create(0.2f, engine::Vec2(list->getPositionX(), 0.f)),
        engine::CallFunc::create([this] { m_friendListMoving = false; }), nullptr));
    if (hooks().showFriends) hooks().showFriends();
}

// Uses the same x formula as card 0 in initMachine(), so the two must change together. It means
// something only after that method has run: once reset() has cleared the width, x is a bare 320.
engine::Vec2 CWinGameMain::getMachineFirstStartBtnPosition() const {
    return engine::Vec2(m_activityWidth + 320.f, 295.f);
}

// Stacks the pages on one spot, the announcement first and then one per activity; turnCarousel()
// later leaves a single page visible. Calling it again clears m_pages but doesn't remove pages
// already added to the area, so it is meant to run once per showing.
void CWinGameMain::initActivityList() {
    Widget* area = seek("Panel_activity");
    if (!area) return;
    auto* bg = dynamic_cast<ImageView*>(area->seekByName("Image_bg"));
    m_pageCount = 0;
    m_pages.clear();
    if (hooks().announcementAvailable && hooks().announcementAvailable()) {
        ImageView* page = image(gm("action1.png"), 0, 0);
        page->setName("actionBtn1");
        page->setTag(kTagActionPage);
        page->setTouchEnabled(true);
        wire(page);
        area->addChild(page, 2);
        m_pages.push_back(page);
        ++m_pageCount;
    }
    for (const ActivityData& a : CPlayer::sharedPlayer()->getActivityListVec()) {
        ImageView* page = image("act_" + std::to_string(a.getResourceId()) + "/res/act.png", 0, 0);
        page->setName("actionBtn");
        // The tag is the activity id, which may fall within 0..3. A separate listener keeps such a
        // page from being taken for a machine card in onClick().
        page->setTag(a.getId());
        page->setTouchEnabled(true);
        page->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onActivityClick(s, t); });
        area->addChild(page, 2);
        m_pages.push_back(page);
        ++m_pageCount;
    }
    if (!bg) return;
    // Works on a copy of the child list, since removing a child changes the list being walked.
    // Just the waiting animation goes; other children of the background stay.
    for (engine::Node* child : std::vector<engine::Node*>(bg->getChildren()))
        if (dynamic_cast<CSpineAnimation*>(child)) child->removeFromParent();
    // Dots are 20 apart and centred on the background: three pages give x -20, 0 and 20. The
    // marker begins over the last dot, at 19 in that case, until turnCarousel() moves it.
    for (int i = 0; i < m_pageCount; ++i)
        bg->addChild(image(gm("actionPageBg.png"), 20.f * i - (m_pageCount - 1) * 0.5f * 20.f, -203.f));
    m_pageMarker = image(gm("actionPage.png"), -1.f - (m_pageCount - 1) * 10.f + (m_pageCount - 1) * 20.f, -202.f);
    m_pageMarker->setName("actionPage");
    bg->addChild(m_pageMarker, 1);
}

void CWinGameMain::update(float) {
    if (!m_rootPanel) return;
    updateChest();
    updateChestCollectCount();
    CMachineManager* machines = CMachineManager::sharedMachineManager();
    for (size_t i = 0; i < m_classicJackpots.size(); ++i)
        m_classicJackpots[i]->setString(std::to_string(machines->getJackpotMaxByClassic(static_cast<int>(i))));
    updateDownloads();

    // Resources count as ready when every name has a record that is loaded; a name without a
    // record keeps the wait going. Emptying the list first makes the carousel build once and ends
    // the polling.
    if (!m_activityResNames.empty()) {
        CGameResourceManager* res = CGameResourceManager::sharedGameResourceManager();
        bool all = true;
        for (const std::string& name : m_activityResNames) {
            CResourceData* data = res->getLoadResByName(name.c_str());
            if (!data || !data->getIsLoaded()) all = false;
        }
        if (all) {
            m_activityResNames.clear();
            initActivityList();
        }
    }

    // The period is counted in frames, not seconds, so the request rate follows the frame rate.
    // The labels above are refreshed each frame from the machine manager, independent of when this
    // request is answered.
    if (m_frameCount % kJackpotEveryFrames == 0) {
        CMessage msg;
        msg.setCmdId(cmd::out::LobbyJackpots);
        CMessageSend::sharedMessageSend()->sendMsg(msg);
    }
    if (m_frameCount % kCarouselEveryFrames == 0 && !m_pages.empty()) turnCarousel();
    ++m_frameCount;
}

// m_pageIndex is the page to show next, so three pages run 0, 1, 2, 0. m_pages must not be empty,
// which update() checks: after the wrap, element 0 is read without a test. With three pages, index
// 1 puts the marker at -1 - 20 + 20 = -1, over the middle dot.
void CWinGameMain::turnCarousel() {
    for (Widget* page : m_pages) setShown(page, false, false);
    if (m_pageIndex >= static_cast<short>(m_pages.size())) m_pageIndex = 0;
    setShown(m_pages[static_cast<size_t>(m_pageIndex)], true, true);
    if (m_pageMarker) m_pageMarker->setPositionX(-1.f - (m_pageCount - 1) * 10.f + m_pageIndex * 20.f);
    ++m_pageIndex;
}

void CWinGameMain::updateChest() {
    Widget* chest = seek("Image_chest");
    if (!chest) return;
    CPlayer* player = CPlayer::sharedPlayer();
    const int n = player->getCollectCount();
    const int t = player->getCollectBonusTime();
    Widget* lock = chest->seekByName("Image_chest_lock");
    Widget* progress = chest->seekByName("Image_progress");
    Widget* button = chest->seekByName("Button_chest");
    Widget* reel = chest->seekByName("Button_chest_reel");
    auto show = [](Widget* w, bool on) {
        if (w) w->setVisible(on);
    };
    // A negative time, not 0, means the wait is over. Below 8 collections the chest button becomes
    // tappable, from 8 on the reel takes its place; above 8 the timer no longer matters.
    if (t < 0 || n > 8) {
        show(lock, false);
        show(progress, false);
        setShown(button, n < 8, n < 8);
        setShown(reel, n >= 8, n >= 8);
        return;
    }
    const std::vector<short> waits = player->getCollectTimeVec();
    // The count selects the length of the current wait. A count past the end of the table gives 0,
    // and so does a negative one, because the cast turns it into a huge index.
    const int total = static_cast<size_t>(n) < waits.size() ? waits[static_cast<size_t>(n)] : 0;
    if (auto* label = dynamic_cast<TextBMFont*>(chest->seekByName("BitmapLabel_collect"))) {
        std::string text;
        CGameCommon::sharedGameCommon()->intToTimeString(t, &text);
        label->setString(text);
    }
    if (auto* bar = dynamic_cast<LoadingBar*>(chest->seekByName("ProgressBar_collect"))) {
        bar->loadTexture(gm(n == 8 ? "collectProReel.png" : "collectPro.png"));
        // A wait of 0 (short table) would divide by zero: show the bar empty.
        bar->setPercent(total > 0 ? static_cast<float>(total - t) / static_cast<float>(total) * 100.f : 0.f);
    }
    show(lock, n < 8);
    // At 8 collections the reel is already visible during the countdown but can't be tapped until
    // the wait has run out.
    setShown(reel, n == 8, false);
    show(progress, true);
    setShown(button, false, false);
}

void CWinGameMain::addDownloadSign(Widget* sign) {
    sign->addChild(image(gm("machine_load_sign2.png"), 0, -25));
    ImageView* arrow = image(gm("machine_load_sign3.png"), 0, 0);
    arrow->runAction(engine::RepeatForever::create(
        engine::Sequence::create(engine::MoveTo::create(0.5f, engine::Vec2(0, 8)),
                                 engine::MoveTo::create(0.5f, engine::Vec2(0, 0)), nullptr)));
    sign->addChild(arrow);
}

// Polls each queued download, draws its progress on the card, and on completion clears the signs
// and opens the machine if the record asks for it. A record without a card, as when its row is
// missing from the layout, still completes and can still open.
void CWinGameMain::updateDownloads() {
    CGameResourceManager* res = CGameResourceManager::sharedGameResourceManager();
    for (size_t i = 0; i < m_loadQueue.size(); ++i) {
        LoadMachine& rec = m_loadQueue[i];
        CResourceData* data = res->getLoadResByName(rec.name.c_str());
        if (!data) continue;
        Widget* card = rec.card.get();
        const bool classic = rec.kind == cmd::out::SelectClassic;
        if (data->getIsLoaded()) {
            if (card) {
                std::vector<int> tags = {kTagLoadSign, kTagLoadLabel};
                if (!classic) tags.insert(tags.begin(), {kTagLoadBg, kTagLoadBar});
                for (int tag : tags)
                    while (engine::Node* c = card->getChildByTag(tag)) card->removeChild(c);
            }
            // Copied out first because rec refers into the queue and dangles after the erase
            // below.
            const bool open = rec.openWhenLoaded;
            const short kind = rec.kind;
            const char index = rec.index;
            m_loadQueue.erase(m_loadQueue.begin() + static_cast<long>(i));
            if (open) {
                if (kind == cmd::out::SelectVideo) enterMachine(index);
                else if (kind == cmd::out::SelectClassic) enterClassic(index);
            }
            // Leaves after one finished download, as the erase has shifted the records and
            // entering a machine may have torn down the lobby. Others that finished in the same
            // frame are handled on the next one.
            return;
        }
        const int p = data->getPercent();
        if (p <= 0 || !card) continue;
        const std::string percent = std::to_string(p) + "%";
        if (classic) {
            // The child named "loadBar" marks that the signs are already there, so they are built
            // once, at the first percent above 0. A classic card has no bar and gives that name to
            // its sign instead.
            if (!card->getChildByName("loadBar")) {
                ImageView* sign = image(gm("machine_load_sign1.png"), 0, -139);
                sign->setName("loadBar");
                sign->setTag(kTagLoadSign);
                addDownloadSign(sign);
                card->addChild(sign, 1);
                TextBMFont* label = TextBMFont::create("0", kLoadNumFont);
                label->setTag(kTagLoadLabel);
                label->setName("proLabel");
                label->setPosition(0, -90);
                card->addChild(label, 2);
            }
            if (auto* label = dynamic_cast<TextBMFont*>(card->getChildByName("proLabel"))) label->setString(percent);
        } else {
            if (!card->getChildByName("loadBar")) {
                ImageView* bg = image(gm("machine_load_bg.png"), -3, -134);
                bg->setTag(kTagLoadBg);
                card->addChild(bg);
                LoadingBar* bar = LoadingBar::create(gm("machine_load_progress.png"), 0.f);
                bar->setName("loadBar");
                bar->setTag(kTagLoadBar);
                bar->setPosition(0, -132);
                card->addChild(bar);
                ImageView* sign = image(gm("machine_load_sign1.png"), -103, -175);
                sign->setTag(kTagLoadSign);
                addDownloadSign(sign);
                card->addChild(sign, 1);
                TextBMFont* label = TextBMFont::create("0", kLoadNumFont);
                label->setTag(kTagLoadLabel);
                label->setName("bmLabel");
                label->setPosition(0, -137);
                card->addChild(label);
            }
            if (auto* bar = dynamic_cast<LoadingBar*>(card->getChildByName("loadBar"))) bar->setPercent(p);
            if (auto* label = dynamic_cast<TextBMFont*>(card->getChildByName("bmLabel"))) label->setString(percent);
        }
    }
}

void CWinGameMain::sendSelectMachine(short command, char index) {
    // The loading panel goes up before the message leaves. When the reply leads to a download,
    // openLoadMachine() takes it down again.
    setLoadingPanel(true);
    CMessage msg;
    msg.setCmdId(command);
    msg.setChar(index);
    CMessageSend::sharedMessageSend()->sendMsg(msg);
}

void CWinGameMain::receiveEnterMachine(char index) {
    if (!isRunning()) return;
    // Machine 0 is entered without a package check. Any other index outside the table yields no
    // package and the reply is dropped.
    if (index == 0) {
        enterMachine(0);
        return;
    }
    const char* pkg = packageFor(cmd::out::SelectVideo, index);
    if (!pkg) return;
    if (CGameResourceManager::sharedGameResourceManager()->isMachineLoaded(pkg)) {
        enterMachine(index);
    } else {
        openLoadMachine(index, pkg, seek(cardName(cmd::out::SelectVideo, index)), true, cmd::out::SelectVideo);
    }
}

void CWinGameMain::receiveEnterClassic(char index) {
    // Off screen the player is elsewhere (maybe in another machine): a late
    // answer must not pull them out of it.
    if (!isRunning()) {
        engine::log("Lobby: classic machine %d answered after leaving the lobby", index);
        return;
    }
    const char* pkg = packageFor(cmd::out::SelectClassic, index);
    if (!pkg) return;
    if (CGameResourceManager::sharedGameResourceManager()->isMachineLoaded(pkg)) {
        enterClassic(index);
    } else {
        openLoadMachine(index, pkg, seek(cardName(cmd::out::SelectClassic, index)), true, cmd::out::SelectClassic);
    }
}

// Video machines 0..3 map to game types 1..4 and enterClassic() maps its own to 5..8, so video 2
// is game 3 and classic 2 is game 7. The range check keeps one kind from spilling into the other's
// numbers.
void CWinGameMain::enterMachine(char index) {
    if (index < 0 || index > 3) return;
    CWinDesktop::sharedWinDesktop()->changeGame(index + 1);
}

void CWinGameMain::enterClassic(char index) {
    if (index < 0 || index > 3) return;
    CWinDesktop::sharedWinDesktop()->changeGame(index + 5);
}

// An unlocked machine is selected as if the player had tapped its card, with the usual reply and
// download path after it. Kinds other than 0 and 1 are ignored.
void CWinGameMain::unlockMachineSuccess(char kind, char index) {
    if (kind == 0) sendSelectMachine(cmd::out::SelectVideo, index);
    else if (kind == 1) sendSelectMachine(cmd::out::SelectClassic, index);
}

void CWinGameMain::setLoadingPanel(bool on) {
    CWinLoadingPanel* panel = CWinLoadingPanel::getSharedPtr();
    // Detaching may drop the last outside reference to the panel, so it is held until the method
    // ends. Detaching first also lets the call be repeated with true without adding a node that
    // already has a parent.
    engine::RefPtr<CWinLoadingPanel> keep(panel);
    if (panel->getParent()) panel->removeFromParent();
    if (on) addChild(panel, kLoadingPanelZ);
}

// Adds without looking for duplicates. enter() can do so because it has just emptied the queue;
// other requests go through openLoadMachine(), which checks the name.
void CWinGameMain::addLoadMachine(char index, const std::string& name, Widget* card, bool openWhenLoaded,
                                  short kind) {
    LoadMachine rec;
    rec.kind = kind;
    rec.index = index;
    rec.name = name;
    rec.card = card;
    rec.openWhenLoaded = openWhenLoaded;
    m_loadQueue.push_back(std::move(rec));
}

// A package already in the queue brings up an alert instead of a second record, and the first
// record keeps its own openWhenLoaded. The loading panel comes down either way, since the player
// waits in the lobby during the download.
void CWinGameMain::openLoadMachine(char index, const std::string& name, Widget* card, bool openWhenLoaded,
                                   short kind) {
    const bool queued = std::any_of(m_loadQueue.begin(), m_loadQueue.end(),
                                    [&](const LoadMachine& r) { return r.name == name; });
    if (queued) {
        CMessageReceive::showAlert(ALERT_LOADING, nullptr, false);
    } else {
        addLoadMachine(index, name, card, openWhenLoaded, kind);
    }
    setLoadingPanel(false);
}

void CWinGameMain::showPanel(engine::Node* panel, const char* what) {
    if (!panel) {
        engine::log("Lobby: no %s yet", what);
        return;
    }
    // A panel that already has a parent is on show, so a second tap leaves it alone instead of
    // adding it twice.
    if (panel->getParent()) return;
    CWinDesktop::sharedWinDesktop()->addTipsChild(panel);
}

// Tags 0..3 are tested before names, so a widget meant to be found by name must carry a tag
// outside that range. The press and move phases of a touch are dropped, which makes one tap act
// once.
void CWinGameMain::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    CAudioManager::sharedPtr()->playMachineFirstSpin();
    const int tag = w->getTag();
    // Cards, start buttons and level pictures carry their index as tag.
    if (tag >= 0 && tag <= 3) {
        sendSelectMachine(cmd::out::SelectVideo, static_cast<char>(tag));
        return;
    }
    LobbyHooks& h = hooks();
    CPlayer* player = CPlayer::sharedPlayer();
    const std::string& name = w->getName();
    if (name == "Button_live") {
        if (player->getLevel() > 9) {
            showPanel(h.livePanel ? h.livePanel() : nullptr, "tournament panel");
        } else {
            CMessageReceive::showAlert(ALERT_LIVE_LEVEL, nullptr, false);
        }
    } else if (name == "Button_facebook") {
        if (player->getIsFBDataInit()) {
            friendListMoveUp();
        } else if (h.socialLogin) {
            h.socialLogin();
        } else {
            engine::log("Lobby: no social sign-in yet");
        }
    } else if (name == "Button_vip") {
        showPanel(h.vipPanel ? h.vipPanel() : nullptr, "VIP panel");
    } else if (name == "Button_chest") {
        CMessage msg;
        msg.setCmdId(cmd::out::CollectChest);
        CMessageSend::sharedMessageSend()->sendMsg(msg);
    } else if (name == "Button_chest_reel") {
        // Model 0 is for a count of exactly 8, where the reel takes the chest's place; other
        // counts pass 1. The daily turntable in enter() uses 2.
        const int model = player->getCollectCount() == 8 ? 0 : 1;
        showPanel(h.collectBonusPanel ? h.collectBonusPanel(model) : nullptr, "collect bonus panel");
    } else if (name == "Image_machine") {
        if (classicRowLocked()) {
            sendSelectMachine(cmd::out::SelectClassic, 0);
        } else if (!m_modelMoving) {
            changeShowModel(m_classicShown ? SHOW_MODEL_VIDEO : SHOW_MODEL_CLASSIC);
        }
    } else if (name == "Button_mail") {
        showPanel(h.mailPanel ? h.mailPanel() : nullptr, "mail panel");
    } else if (name == "rewardBtn") {
        if (h.openRewardPanel) h.openRewardPanel();
        else engine::log("Lobby: no reward panel yet");
    } else if (name == "getCoinFree") {
        showPanel(h.adPanel ? h.adPanel() : nullptr, "free coins panel");
    } else if (name == "actionBtn1") {
        showPanel(h.announcementPanel ? h.announcementPanel() : nullptr, "announcement panel");
    }
}

void CWinGameMain::onClassicClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    // The range is checked before the tag is narrowed to a char, so a value such as 256 can't wrap
    // round to a valid index.
    if (!w || w->getTag() < 0 || w->getTag() > 3) return;
    sendSelectMachine(cmd::out::SelectClassic, static_cast<char>(w->getTag()));
}

void CWinGameMain::onActivityClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    CMessage msg;
    msg.setCmdId(cmd::out::ActivityDetail);
    // Sent as an int because the tag is the activity id set in initActivityList(), not a small
    // card index.
    msg.setInt(w->getTag());
    CMessageSend::sharedMessageSend()->sendMsg(msg);
}
