/*
 * Runs the gamble window as one shared instance that is rebuilt on every opening. A tapped guess
 * is sent and covers the window; the reply shows the card, then a character's reaction, and the
 * end of that reaction either frees the buttons or leads to the loss. A loss offers the paid retry
 * if there is one, otherwise the window closes after a short delay. m_awaiting, m_reactionPending
 * and m_closing decide which taps, replies and timers still count, and exit() resets them for the
 * next opening.
 */
#include "Classes/bonus/CWinGameble.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/CWinPoseidonGameSelect.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/common/CGameCommon.h"
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/CWinUnTouchLayer.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/ui/Controls.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"

#include <algorithm>
#include <climits>
#include <string>

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
CWinGameble* s_CWinGameble = nullptr;
const char* const kCardKey = "gamble_card";
const char* const kReactionKey = "gamble_reaction";
const char* const kCloseKey = "gamble_close";

// Ties a button's name in the layout to the two bytes sent for it: mode 0 guesses a colour, mode 1
// a suit. BlackButton2, for example, sends 1 and 2.
struct Guess {
    const char* button;
    char mode;
    char choice;
};
// Colour choices number 0 red, 1 black; suit choices are the card itself.
constexpr Guess kGuesses[] = {{"RedButton", 0, 0},    {"BlackButton", 0, 1},  {"BlackButton1", 1, 0},
                              {"RedButton1", 1, 1},   {"BlackButton2", 1, 2}, {"RedButton2", 1, 3}};

// Holds plain pointers and owns no text, so any string built at run time must outlive the Theme
// made from it.
struct Theme {
    const char* layout;
    const char* root;
    const char* holder;  // where the characters go; nullptr: the gamble layout's "panel_bg"
    const char* angry;
    const char* laugh;
    float x, y;
};

// Callers multiply in 64 bits and clamp here: a stake of 1,500,000,000 doubles to 3,000,000,000
// and is shown as 2,147,483,647 instead of wrapping to a negative number. Only the upper end is
// limited.
int clampStake(long long v) { return static_cast<int>(std::min<long long>(v, INT_MAX)); }

void sendEmpty(short id) {
    CMessage msg;
    msg.setCmdId(id);
    CMessageSend::sharedMessageSend()->sendMsg(msg);
}

// The path must end in ".json": its last five characters are cut off and replaced, so "a/b.json"
// gets the atlas "a/b.atlas".
CSpineAnimation* makeRole(const std::string& json) {
    std::string atlas = json.substr(0, json.size() - 5) + ".atlas";
    return CSpineAnimation::create(json, atlas, 1.f);
}
}  // namespace

CWinGameble* CWinGameble::sharedWinGameble() {
    if (!s_CWinGameble) s_CWinGameble = new CWinGameble();
    return s_CWinGameble;
}

void CWinGameble::destroyInstance() {
    if (!s_CWinGameble) return;
    // Clearing the pointer first means that a call to the accessor during the removal cannot get
    // the instance being dropped.
    CWinGameble* instance = s_CWinGameble;
    s_CWinGameble = nullptr;
    instance->removeFromParent();
    instance->release();
}

void CWinGameble::registerPanel() {
    // The menu receives the shared instance without a parent, ready to be added; the hook itself
    // does not add it.
    CWinMenuBottom::hooks().gamblePanel = []() -> engine::Node* {
        CWinGameble* w = sharedWinGameble();
        // Each opening rebuilds the window; one still closing goes first.
        if (w->getParent()) w->removeFromParent();
        return w;
    };
}

// The picture numbers do not follow the card codes, so a new card needs its own case. An unknown
// code gives nullptr, which the caller must check before loading.
const char* CWinGameble::cardPicture(int card) {
    switch (card) {
    case 0: return "ui/gamble/32.png";
    case 1: return "ui/gamble/34.png";
    case 2: return "ui/gamble/33.png";
    case 3: return "ui/gamble/31.png";
    default: return nullptr;
    }
}

CMachine* CWinGameble::machine() const { return CMachineManager::sharedMachineManager()->getCurrentMachine(); }

void CWinGameble::tutorialStep() {
    // The hook is optional; without it the gamble plays on with no tutorial.
    if (CWinMenuBottom::hooks().tutorialNextStep) CWinMenuBottom::hooks().tutorialNextStep(7);
}

void CWinGameble::enter() {
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_NONE);
    UIInit();
    DataInit();
    // A post without an Integer payload counts as request 0, which failed() accepts for whichever
    // request is pending.
    engine::EventBus::getInstance().observe(this, kFailedEvent, [this](engine::Ref* o) {
        auto* request = dynamic_cast<engine::Integer*>(o);
        failed(request ? request->getValue() : 0);
    });
    tutorialStep();
}

// Accepts null, so a button missing from the layout costs only that button and the rest of the
// window is still built.
void CWinGameble::wire(Widget* w) {
    if (!w) return;
    w->setTouchEnabled(true);
    w->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
}

// Builds two layers, the machine's scene below and the gamble itself above at z-order 1, and then
// fills in the machine's characters. The scene layer must exist before ConfigCurMachineUI, which
// adds to it.
void CWinGameble::UIInit() {
    m_themeGroup = engine::ui::UILayer::create();
    m_themeGroup->setTouchPriority(kTouchPriority + 1);
    addChild(m_themeGroup.get());
    m_gambleGroup = engine::ui::UILayer::create();
    m_gambleGroup->setTouchPriority(kTouchPriority);
    addChild(m_gambleGroup.get(), 1);
    Widget* layout = engine::ui::LayoutLoader::getInstance().widgetFromFile(kLayout);
    if (!layout) {
        engine::log("Gamble: layout %s could not be loaded", kLayout);
        // An empty widget stands in for the layout, so m_panelRoot is never null and the lookups
        // below simply find nothing.
        layout = Widget::create();
    }
    m_gambleGroup->addWidget(layout);
    // The loaded widget may itself be "panel_1", so its own name is checked before searching below
    // it.
    m_panelRoot = layout->getName() == "panel_1" ? layout : Helper::seekWidgetByName(layout, "panel_1");
    if (!m_panelRoot) m_panelRoot = layout;
    m_panelBg = Helper::seekWidgetByName(m_panelRoot, "panel_bg");
    const float width = CGameCamera::sharedGameCamera()->getDesignWidth();
    // Centres the panel in the design width: a panel of 1136 in a width of 1336 is moved right by
    // 100. The offset turns negative when the panel is the wider one.
    const float offset = (width - m_panelRoot->getContentSize().width) * 0.5f;
    m_panelRoot->setPositionX(offset);

    m_bottomBar = Helper::seekWidgetByName(m_panelRoot, "BottomBg");
    for (const Guess& g : kGuesses) {
        Widget* b = m_bottomBar ? Helper::seekWidgetByName(m_bottomBar, g.button) : nullptr;
        if (!b) engine::log("Gamble: no %s in %s", g.button, kLayout);
        wire(b);
    }

    // The score and the take button move back left by 110/180 of the panel's shift: an offset of 0
    // keeps x at 252, an offset of 180 gives 142.
    const float x = 252.f - offset * 110.f / 180.f;
    m_scorePanel = CWinScorePanel::create();
    m_scorePanel->setType(SCORE_PANEL_BG_T2);
    m_scorePanel->setPosition(engine::Vec2(x, 634.f));
    m_panelRoot->addChild(m_scorePanel, 1);

    engine::ui::ImageView* takeBg = engine::ui::ImageView::create("ui/gamble/take_win_bg.png");
    takeBg->setPosition(engine::Vec2(x, 465.f));
    m_panelRoot->addChild(takeBg);
    engine::ui::Button* take = engine::ui::Button::create("ui/gamble/take_win_btn.png");
    take->setPosition(engine::Vec2(0.f, 6.f));
    take->setName("takeWin");
    takeBg->addChild(take);
    wire(take);
    m_takeWinButton = take;

    m_youLosePanel = Helper::seekWidgetByName(m_panelRoot, "Panel_you_lose");
    if (m_youLosePanel) {
        // The panel leaves the tree until a loss needs it. m_youLosePanel holds a counted
        // reference, so the panel outlives its removal and youLost() can add it again.
        m_youLosePanel->removeFromParent();
        m_priceLabel = CGameCommon::sharedGameCommon()->createGambleYouLoseLabelAtlas();
        // Anchored at its left edge, so the price grows to the right from x 500; youLost() relies
        // on this to place the gem after it.
        m_priceLabel->setAnchorPoint(engine::Vec2(0.f, 0.5f));
        m_priceLabel->setPosition(engine::Vec2(500.f, 249.f));
        m_youLosePanel->addChild(m_priceLabel);
        for (const char* name : {"Button_next_time", "Button_close", "Button_try_again"})
            wire(Helper::seekWidgetByName(m_youLosePanel.get(), name));
    } else {
        engine::log("Gamble: no Panel_you_lose in %s", kLayout);
    }

    CMachine* m = machine();
    // Needs the score panel and the bottom bar found above, since it writes the stake into both.
    updateGameScore(m ? m->getTotalScore() : 0);
    m_shownCard = dynamic_cast<engine::ui::ImageView*>(Helper::seekWidgetByName(m_panelRoot, "CurSelectCard"));
    if (m_shownCard) m_shownCard->setVisible(false);
    m_blocker = nullptr;
    ConfigCurMachineUI(CMachineManager::sharedMachineManager()->getCurrentMachineIndex());
}

// Loads the scene and the two characters for the given machine. The role pointers are cleared
// first, so any early return leaves a gamble without characters, which DisplayCaptainAnimation()
// can handle.
void CWinGameble::ConfigCurMachineUI(int machineIndex) {
    m_machineTheme = machineIndex;
    m_angryRole = m_laughRole = nullptr;
    // These strings are named locals because the table below keeps only their c_str() pointers;
    // temporaries would leave it dangling.
    const std::string third = CWinPoseidonGameSelect::thirdMachinePath("");
    const std::string thirdLayout = third + "/res/ui/poseidonArtifact.csb";
    const std::string thirdAngry = third + "/res/anim/poseidonArtifact/OdinShocked/OdinShocked0707002.json";
    const std::string thirdLaugh = third + "/res/anim/poseidonArtifact/Odin/Odin0707001.json";
    const Theme themes[] = {
        {"ui/captainDrink.csb", "SceneRoot", nullptr,
         "anim/freeGameFirst/SpCaptainAngry04220011/SpCptAngry 04220024.json",
         "anim/freeGameFirst/SpCaptainHappy04220010/SpCptHappy 0422001.json", 617.f, 497.f},
        {"machine_second/res/ui/witch_room.csb", "Panel_20", "Panel_witch",
         "machine_second/res/anim/freeGameSecond/SeawitchMad/SeawitchAngry0514001.json",
         "machine_second/res/anim/freeGameSecond/SeawitchLaugh/SeawitchLaugh0514001.json", 0.f, 0.f},
        {thirdLayout.c_str(), "Panel_0", "Panel_anim", thirdAngry.c_str(), thirdLaugh.c_str(), 0.f, 0.f},
    };
    // Other machines have no scene of their own: the gamble plays without
    // characters and goes on by itself after the card.
    if (machineIndex < 0 || machineIndex > 2) {
        engine::log("Gamble: machine %d has no gamble scene, playing without characters", machineIndex);
        return;
    }
    const Theme& t = themes[machineIndex];
    Widget* scene = engine::ui::LayoutLoader::getInstance().widgetFromFile(t.layout);
    Widget* root = scene ? Helper::seekWidgetByName(scene, t.root) : nullptr;
    if (scene) {
        m_themeGroup->addWidget(scene);
        if (machineIndex == 0 && root)
            if (Widget* black = Helper::seekWidgetByName(root, "Panel_black")) black->removeFromParent();
        if (root) {
            const float width = CGameCamera::sharedGameCamera()->getDesignWidth();
            root->setPositionX((width - root->getContentSize().width) * 0.5f);
        }
    } else {
        engine::log("Gamble: scene %s could not be loaded", t.layout);
    }
    // With no holder named, as for machine 0, the characters go into the gamble's own "panel_bg"
    // and appear even if the scene failed to load. The other machines need the root of their
    // scene.
    Widget* holder = t.holder ? (root ? Helper::seekWidgetByName(root, t.holder) : nullptr) : m_panelBg;
    if (!holder) {
        engine::log("Gamble: no place for the characters of machine %d", machineIndex);
        return;
    }
    holder->removeAllChildren();
    m_angryRole = makeRole(t.angry);
    m_laughRole = makeRole(t.laugh);
    for (CSpineAnimation* role : {m_angryRole, m_laughRole}) {
        if (!role) continue;
        role->setPosition(engine::Vec2(t.x, t.y));
        // Fires at the end of each animation of the role, the greeting included;
        // captainAnimationEnd() does nothing unless a reaction is pending.
        role->addCompleteCallFuncN([this](engine::Node* n) { captainAnimationEnd(n); });
        holder->addChild(role);
    }
    if (m_angryRole) m_angryRole->setVisible(false);
    // The opening laugh is only a greeting: its end must not count as a reaction.
    if (m_laughRole) m_laughRole->setAnimation("animation", false);
}

// Acts on a finished tap only. Guesses and the take are refused while a reply is awaited or a
// reaction runs, so one stake cannot be guessed twice or taken in the middle of a draw. The
// buttons of the losing panel check only for an awaited reply.
void CWinGameble::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w || m_closing) return;
    const std::string name = w->getName();
    for (const Guess& g : kGuesses)
        if (name == g.button) {
            if (m_awaiting || m_reactionPending) return;
            sendGamble(g.mode, g.choice);
            return;
        }
    if (name == "takeWin") {
        if (m_awaiting || m_reactionPending) return;
        sendEmpty(cmd::out::TakeWin);
        tutorialStep();
        m_closing = true;
        // Holds a reference until the function returns, so the removal cannot free the object
        // while its own method is running.
        engine::RefPtr<CWinGameble> keep(this);
        removeFromParent();
    } else if (name == "Button_next_time" || name == "Button_close") {
        if (m_awaiting) return;
        if (m_youLosePanel && m_youLosePanel->getParent()) m_youLosePanel->removeFromParent();
        // Declining the retry ends the gamble the same way as a loss without an offer.
        lost();
    } else if (name == "Button_try_again") {
        if (m_awaiting) return;
        // A price equal to the player's gems is enough: 50 gems buy a retry at 50. With too few,
        // nothing is sent and the panel stays open.
        if (CPlayer::sharedPlayer()->getGem() < m_retryPrice) {
            engine::log("Gamble: %d gems do not buy the retry at %d", CPlayer::sharedPlayer()->getGem(), m_retryPrice);
            return;
        }
        // One purchase per offer: a second tap must not buy it again.
        w->setTouchEnabled(false);
        m_awaiting = cmd::out::GambleRetry;
        sendEmpty(cmd::out::GambleRetry);
    }
}

void CWinGameble::sendGamble(char mode, char choice) {
    CMachine* m = machine();
    // Remembered before the guess goes out, because a loss may change the machine's total and a
    // bought retry has to bring this amount back.
    m_stakeBeforeGuess = m ? m->getTotalScore() : 0;
    CMessage msg;
    msg.setCmdId(cmd::out::GambleGuess);
    msg.setChar(mode);
    msg.setChar(choice);
    CMessageSend::sharedMessageSend()->sendMsg(msg);
    m_awaiting = cmd::out::GambleGuess;
    // The cover stays until the card's reaction ends, or until failed() lifts it when no result
    // comes.
    EnableAllButton(false);
}

// Takes the server's answer to a guess. The outcome is stored first, since the delayed steps read
// it from the fields; a window that is not running or is already closing goes no further and
// starts no timer.
void CWinGameble::DisplayCurSelectCard(char card, bool lost, bool retryOffered, int retryPrice) {
    m_lost = lost;
    m_retryOffered = retryOffered;
    m_retryPrice = retryPrice;
    if (!isRunning() || m_closing) return;
    m_awaiting = 0;
    CMachine* m = machine();
    updateGameScore(m ? m->getTotalScore() : 0);
    EnableAllButton(false);
    if (m_shownCard) {
        if (const char* picture = cardPicture(card)) {
            m_shownCard->loadTexture(picture);
            m_shownCard->setVisible(true);
        } else {
            engine::log("Gamble: card %d has no picture", card);
        }
    }
    // Set together with the timer, so guesses stay refused from the card up to the end of the
    // reaction, although m_awaiting is already 0.
    m_reactionPending = true;
    scheduleOnce([this](float) { DisplayCaptainAnimation(); }, kCardSeconds, kCardKey);
}

// Runs one card time after the reply. The laughing character appears on a loss and the angry one
// on a win. A timer ends the reaction as well: after 4 seconds with a character, after 1 second
// without.
void CWinGameble::DisplayCaptainAnimation() {
    if (m_shownCard) m_shownCard->setVisible(false);
    CSpineAnimation* show = m_lost ? m_laughRole : m_angryRole;
    CSpineAnimation* hide = m_lost ? m_angryRole : m_laughRole;
    if (hide) hide->setVisible(false);
    CAudioManager* audio = CAudioManager::sharedPtr();
    switch (m_machineTheme) {
    case 0: m_lost ? audio->playMachineFirstCaptainLaugh() : audio->playMachineFirstCaptainAngry(); break;
    case 1: m_lost ? audio->playMachineSecondWitchAngry() : audio->playMachineSecondWitchLaugh(); break;
    case 2: m_lost ? audio->playMachineThirdPoseidonLost() : audio->playMachineThirdPoseidonWin(); break;
    default: break;
    }
    if (show) {
        show->setVisible(true);
        show->setAnimation("animation", false);
    }
    // Without a character, or one whose end never comes, the gamble goes on anyway.
    scheduleOnce([this](float) { captainAnimationEnd(nullptr); }, show ? kReactionLimit : kCardSeconds,
                 kReactionKey);
}

// Reached both from the animation's end and from the timer set with the reaction. Whichever comes
// first clears the flag, and the other then returns at once. Cancelling the timer keeps it from
// cutting short the reaction to a later guess.
void CWinGameble::captainAnimationEnd(engine::Node*) {
    if (!m_reactionPending) return;
    m_reactionPending = false;
    unschedule(kReactionKey);
    if (m_lost) {
        youLost();
        return;
    }
    tutorialStep();
    EnableAllButton(true);
}

// Shows the retry panel only if the server offered a retry and the layout has the panel; otherwise
// the loss is final.
void CWinGameble::youLost() {
    if (m_lost && m_retryOffered && m_youLosePanel && m_panelRoot) {
        if (m_priceLabel) {
            m_priceLabel->setString(std::to_string(m_retryPrice));
            // The gem sits right after the price: a label 80 wide puts it at x 580.
            if (Widget* gem = Helper::seekWidgetByName(m_youLosePanel.get(), "Image_51"))
                gem->setPositionX(m_priceLabel->getContentSize().width + 500.f);
        }
        // The tap on an earlier offer switched this button off, and the same panel is used again
        // for each offer.
        if (Widget* again = Helper::seekWidgetByName(m_youLosePanel.get(), "Button_try_again"))
            again->setTouchEnabled(true);
        // A node can have only one parent, so the panel is detached before it is added.
        if (m_youLosePanel->getParent()) m_youLosePanel->removeFromParent();
        m_panelRoot->addChild(m_youLosePanel.get(), 2);
        tutorialStep();
        // The cover lies above the panel, so it has to go before the player can answer the offer.
        EnableAllButton(true);
        return;
    }
    lost();
}

// Shows a stake of 0 and closes after kCloseSeconds. Setting m_closing makes taps and late replies
// count for nothing during that wait.
void CWinGameble::lost() {
    updateGameScore(0);
    EnableAllButton(false);
    m_closing = true;
    scheduleOnce([this](float dt) { lostExit(dt); }, kCloseSeconds, kCloseKey);
}

void CWinGameble::lostExit(float) {
    // Keeps the object alive to the end of the function even if the removal drops other
    // references. The window may already be detached, hence the parent check.
    engine::RefPtr<CWinGameble> keep(this);
    if (getParent()) removeFromParent();
}

// Takes the answer to a retry purchase. Only 1 means bought; any other value ends the gamble as a
// loss. After a stake of 200 was lost, a result of 1 sets the machine's total back to 200 and
// frees the buttons.
void CWinGameble::receiveBuyYouLost(char result) {
    if (!isRunning() || m_closing) return;
    m_awaiting = 0;
    if (result != 1) {
        if (m_youLosePanel && m_youLosePanel->getParent()) m_youLosePanel->removeFromParent();
        lost();
        return;
    }
    if (m_youLosePanel && m_youLosePanel->getParent()) m_youLosePanel->removeFromParent();
    // The server put the lost stake back at risk: show it and play it again.
    if (CMachine* m = machine()) m->setTotalScore(m_stakeBeforeGuess);
    updateGameScore(m_stakeBeforeGuess);
    m_lost = false;
    m_retryOffered = false;
    EnableAllButton(true);
    tutorialStep();
}

// Ends the wait when no result comes. A failure naming another request is ignored: while 301 is
// awaited, one for 303 changes nothing, whereas 0 matches either.
void CWinGameble::failed(int request) {
    if (!m_awaiting || (request && request != m_awaiting)) return;
    engine::log("Gamble: request %d got no result, the player may go on", m_awaiting);
    // The tap on the retry disabled its button, so it must be enabled again or the offer could not
    // be taken a second time.
    if (m_awaiting == cmd::out::GambleRetry && m_youLosePanel)
        if (Widget* again = Helper::seekWidgetByName(m_youLosePanel.get(), "Button_try_again"))
            again->setTouchEnabled(true);
    m_awaiting = 0;
    EnableAllButton(true);
}

// Writes the stake wherever it is shown: a stake of 100 gives 100 on the score panel, 200 for a
// colour and 400 for a suit. Parts missing from the layout are skipped, and the event is posted in
// any case.
void CWinGameble::updateGameScore(int stake) {
    if (m_scorePanel) m_scorePanel->setNumber(stake);
    if (m_bottomBar) {
        CGameCommon* common = CGameCommon::sharedGameCommon();
        if (Widget* d = common->gameNumberHelp(m_bottomBar, "DoubleBet", 2, clampStake(stake * 2LL)))
            d->setPosition(engine::Vec2(-251.f, -25.f));
        if (Widget* q = common->gameNumberHelp(m_bottomBar, "QuadrupleBet", 2, clampStake(stake * 4LL)))
            q->setPosition(engine::Vec2(221.f, -25.f));
        if (Widget* history = Helper::seekWidgetByName(m_bottomBar, "history")) {
            // The row is rebuilt on each call, so old cards are removed first; the pictures then
            // stand 40 apart, at x -4, 36, 76 and so on.
            history->removeAllChildren();
            CMachine* m = machine();
            const std::vector<uint8_t> cards = m ? m->getGameble() : std::vector<uint8_t>();
            for (size_t i = 0; i < cards.size(); ++i) {
                auto* pic = engine::ui::ImageView::create("ui/gamble/a" + std::to_string(cards[i]) + ".png");
                pic->setName("card" + std::to_string(i));
                pic->setPosition(engine::Vec2(static_cast<float>(i) * 40.f - 4.f, -93.f));
                history->addChild(pic);
            }
        }
    }
    engine::EventBus::getInstance().post(kScoreEvent, engine::Integer::create(stake));
}

// Puts one cover layer over the window, or takes it off. The cover is created once and reused, and
// the parent checks make repeated calls with the same value harmless.
void CWinGameble::EnableAllButton(bool enable) {
    if (!isRunning()) return;
    if (!m_blocker) m_blocker = CWinUnTouchLayer::create();
    if (enable) {
        if (m_blocker->getParent()) m_blocker->removeFromParent();
    } else if (!m_blocker->getParent()) {
        addChild(m_blocker.get(), 100);
    }
}

void CWinGameble::exit() {
    // Observers and timers go first, because their callbacks use the widgets and fields cleared
    // below.
    engine::EventBus::getInstance().unobserveAll(this);
    unscheduleAllCallbacks();
    if (m_gambleGroup && m_gambleGroup->getParent()) m_gambleGroup->removeFromParent();
    m_gambleGroup = nullptr;
    CAudioManager::sharedPtr()->playPreBgMusic();
    removeAllChildren();
    m_themeGroup = nullptr;
    m_blocker = nullptr;
    m_youLosePanel = nullptr;
    // These are plain pointers into the tree just removed. The shared instance lives on, so they
    // must not survive until the next opening.
    m_bottomBar = m_panelBg = m_panelRoot = m_takeWinButton = nullptr;
    m_shownCard = nullptr;
    m_angryRole = m_laughRole = nullptr;
    m_scorePanel = nullptr;
    m_priceLabel = nullptr;
    m_lost = m_retryOffered = false;
    m_retryPrice = 0;
    m_awaiting = 0;
    m_stakeBeforeGuess = 0;
    m_reactionPending = false;
    m_closing = false;
}

bool CWinGameble::isBlocked() const { return m_blocker && m_blocker->getParent(); }
