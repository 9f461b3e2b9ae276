/*
 * Holds four popup windows, for a gained level, an opened machine, an unlock offer and new classic
 * machines, and wires them to their triggers. Handlers set in registerLevelUpPanels store the
 * incoming values in the shared window and then pass it to the desktop as a tip. The window's
 * enter builds its widgets from those stored fields, and exit drops the widgets but keeps the
 * values. So the data has to be stored before the window is added. Optional features such as
 * sharing and tutorials go through levelUpHooks, which may be empty.
 */
#include "Classes/ui/levelup/LevelUpPanels.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/common/CGameCommon.h"
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/platform/JavaBridges.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/CWinLoadingPanel.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/media/Skeleton.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"

#include <vector>

using engine::ui::Widget;

namespace {

// The chars are written in the order given, and the receiver has to read them in that order.
// Without a list only the command id goes out.
void send(short cmd, const std::vector<char>& chars = {}) {
    CMessage msg;
    msg.setCmdId(cmd);
    for (char c : chars) msg.setChar(c);
    CMessageSend::sharedMessageSend()->sendMsg(msg);
}

// The hook may be unset; the request is then only logged and the caller carries on.
void startTutorial(int type) {
    if (levelUpHooks().startTutorial) levelUpHooks().startTutorial(type);
    else engine::log("Level up: no tutorial module for tutorial %d", type);
}

// An unset hook counts as not signed in.
bool socialSignedIn() {
    return levelUpHooks().socialSignedIn && levelUpHooks().socialSignedIn();
}

void shareEntry(const std::string& key) {
    if (levelUpHooks().share) levelUpHooks().share(key);
    else engine::log("Level up: no share module for %s", key.c_str());
}

// Loads the layout into a touch group of the window and centres its root.
Widget* buildLayout(engine::Node* window, engine::ui::UILayer** group, const char* file, int priority,
                    const char* rootName) {
    using namespace engine::ui;
    *group = UILayer::create();
    (*group)->setTouchPriority(priority);
    // The group is attached and handed back before the layout is loaded, so it exists even when
    // this function returns null. The window's exit removes it with the other children.
    window->addChild(*group);
    Widget* layout = LayoutLoader::getInstance().widgetFromFile(file);
    if (!layout) {
        engine::log("Level up: layout %s missing", file);
        return nullptr;
    }
    (*group)->addWidget(layout);
    // No root name, or a name that isn't found, makes the whole layout the root.
    Widget* root = rootName ? Helper::seekWidgetByName(layout, rootName) : nullptr;
    if (!root) root = layout;
    // The cast drops the fraction so the root sits on a whole coordinate: a visible width of 1281
    // and a root of 1000 give 140.5, set as 140. Only x is touched; y stays as the layout has it.
    root->setPositionX(static_cast<float>(
        static_cast<int>((CWinDesktop::visibleWidth() - root->getContentSize().width) * 0.5f)));
    return root;
}

// Expects a path ending in .json, whose five characters are replaced: a/skeleton.json becomes
// a/skeleton.atlas.
std::string atlasOf(const std::string& json) {
    return json.substr(0, json.size() - 5) + ".atlas";
}

// An entry animation played once on the holder.
CSpineAnimation* playOnce(engine::Node* holder, const char* json, float x, float y) {
    CSpineAnimation* anim = CSpineAnimation::create(json, atlasOf(json), 1.f);
    anim->setPosition(x, y);
    anim->setAnimation("animation", false);
    holder->addChild(anim);
    return anim;
}

// Rides on the named slot, or on the animation itself when it has none.
void onSlot(CSpineAnimation* anim, const char* slot, engine::Node* node) {
    engine::SkeletonAnimation* skeleton = anim->getSkeleton();
    if (!skeleton || !skeleton->addChildToSlot(slot, node)) anim->addChild(node);
}

// Decides both the caption of the back button and what that button does, so the two agree as long
// as the same check is used for both.
bool lobbyShown() {
    return CWinDesktop::sharedWinDesktop()->getCurrentWinNodeType() == CWinDesktop::NODE_LOBBY;
}

}  // namespace

// Made on the first call and returned by reference, so other code can fill in the hooks. Callers
// test each hook before they use it.
LevelUpHooks& levelUpHooks() {
    static LevelUpHooks hooks;
    return hooks;
}

// ---- level up ------------------------------------------------------------

namespace {
CWinLevelUpPanel* s_sharedCWinLevelUpPanel = nullptr;
}  // namespace

CWinLevelUpPanel* CWinLevelUpPanel::getSharedPtr() {
    if (!s_sharedCWinLevelUpPanel) s_sharedCWinLevelUpPanel = new CWinLevelUpPanel();
    return s_sharedCWinLevelUpPanel;
}

// The static pointer holds the reference from new, so the window leaves its parent first and is
// then released. Clearing the pointer lets getSharedPtr build a new one. The other windows here
// follow the same pattern.
void CWinLevelUpPanel::destroyInstance() {
    if (!s_sharedCWinLevelUpPanel) return;
    s_sharedCWinLevelUpPanel->removeFromParent();
    s_sharedCWinLevelUpPanel->release();
    s_sharedCWinLevelUpPanel = nullptr;
}

// Queued rather than stored in the fields, because a second level may arrive before the first has
// been shown. Each enter takes one entry: with levels 4 and 5 waiting, the first showing is for 4
// and the next for 5.
void CWinLevelUpPanel::receiveMsg(short level, int reward, int maxBet, short maxAutoSpin) {
    m_pending.push_back({level, reward, maxBet, maxAutoSpin});
}

void CWinLevelUpPanel::enter() {
    // With an empty queue the values of the last showing stay in place and are shown again.
    if (!m_pending.empty()) {
        // Taken as a copy, since pop_front destroys the entry.
        const Showing s = m_pending.front();
        m_pending.pop_front();
        m_level = s.level;
        m_reward = s.reward;
        m_maxBet = s.maxBet;
        m_maxAutoSpin = s.maxAutoSpin;
    }
    CAudioManager::sharedPtr()->playLevelUpEnter();
    m_rootPanel = buildLayout(this, &m_touchGroup, kLayout, kTouchPriority, "Panel_20");
    if (!m_rootPanel) return;
    Widget* rewardPart = m_rootPanel->seekByName("Panel_21");
    if (rewardPart) {
        // Stays hidden until onAnimationComplete reveals it, so the reward doesn't show through
        // the entry animation.
        rewardPart->setVisible(false);
        if (Widget* tip = rewardPart->seekByName("Image_tip")) tip->setVisible(false);
    }
    // seekByName may find nothing or a widget of another type; the cast gives null in both cases
    // and the text is skipped.
    if (auto* reward = dynamic_cast<engine::ui::TextBMFont*>(m_rootPanel->seekByName("BitmapLabel_14"))) {
        reward->setString("$" + std::to_string(m_reward));
    }
    if (auto* bonus = dynamic_cast<engine::ui::TextBMFont*>(m_rootPanel->seekByName("BitmapLabel_13"))) {
        bonus->setString("$50");
    }
    if (Widget* holder = m_rootPanel->seekByName("Panel_anim")) {
        m_animation = CSpineAnimation::create(kAnimation, kAtlas, 1.f);
        m_animation->setName("LevelUp_anim");
        engine::SkeletonAnimation* skeleton = m_animation->getSkeleton();
        auto* level = engine::ui::TextBMFont::create(std::to_string(m_level), "ui/images/bmpTxt/levelNum.fnt");
        level->setName("LevelUp_level");
        level->setPosition(10.f, 60.f);
        // The number moves with the slot, or hangs on the animation node if there is no skeleton
        // or no such slot.
        if (!skeleton || !skeleton->addChildToSlot("3", level)) m_animation->addChild(level);
        engine::ui::TextAtlas* bet = CGameCommon::sharedGameCommon()->createLevelUpBetLabelAtlas();
        engine::ui::TextAtlas* spins = CGameCommon::sharedGameCommon()->createLevelUpBetLabelAtlas();
        engine::ui::ImageView* betCaption = engine::ui::ImageView::create("ui/level_up/maxBetTxt.png");
        engine::ui::ImageView* spinCaption = engine::ui::ImageView::create("ui/level_up/autoSpinTxt.png");
        betCaption->setPosition(-20.f, 15.f);
        spinCaption->setPosition(-20.f, -20.f);
        std::vector<engine::Node*> onSlot4{betCaption, spinCaption};
        // The numbers are added only when both labels could be made; the two captions are shown
        // either way.
        if (bet && spins) {
            bet->setName("LevelUp_maxBet");
            spins->setName("LevelUp_autoSpin");
            bet->setString(std::to_string(m_maxBet));
            spins->setString(std::to_string(m_maxAutoSpin));
            // Anchored at the left edge, so longer numbers grow to the right, away from their
            // captions.
            bet->setAnchorPoint(engine::Vec2(0.f, 0.5f));
            spins->setAnchorPoint(engine::Vec2(0.f, 0.5f));
            bet->setPosition(50.f, 16.f);
            spins->setPosition(80.f, -17.f);
            onSlot4.push_back(bet);
            onSlot4.push_back(spins);
        }
        for (engine::Node* n : onSlot4) {
            if (!skeleton || !skeleton->addChildToSlot("4", n)) m_animation->addChild(n);
        }
        // Registered before the animation starts, so its end can't be missed.
        m_animation->addCompleteCallFuncN([this](engine::Node*) { onAnimationComplete(); });
        m_animation->setAnimation("animation", false);
        holder->addChild(m_animation);
    }
    if (auto* box = dynamic_cast<engine::ui::CheckBox*>(m_rootPanel->seekByName("CheckBox_share"))) {
        if (socialSignedIn()) {
            // Signed-in players start with an empty box that they may tick.
            box->setSelected(false);
        } else if (m_level <= 3) {
            // Not signed in and at level 3 or below, the box is emptied and locked. From level 4
            // on it stays as the layout has it.
            box->setSelected(false);
            box->setTouchEnabled(false);
        }
    }
    for (const char* name : {"Button_close", "Button_collect"}) {
        if (Widget* b = m_rootPanel->seekByName(name)) {
            b->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
        }
    }
}

void CWinLevelUpPanel::onAnimationComplete() {
    // Guards against a callback that comes when exit has already cleared the panel.
    if (!m_rootPanel) return;
    if (Widget* rewardPart = m_rootPanel->seekByName("Panel_21")) rewardPart->setVisible(true);
}

// Both buttons tell the server that the window was closed, but only collecting can share. Levels 2
// and 3 then start tutorials 4 and 5; other levels start none.
void CWinLevelUpPanel::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    bool shareIt = false;
    if (w->getName() == "Button_collect") {
        auto* box = dynamic_cast<engine::ui::CheckBox*>(m_rootPanel->seekByName("CheckBox_share"));
        // Kept in a local because the check box is gone once the window has been removed.
        shareIt = box && box->isSelected();
    }
    send(cmd::out::LevelUpClosed);
    if (m_level == 2) startTutorial(4);
    else if (m_level == 3) startTutorial(5);
    removeFromParent();
    // Comes last, so the share starts when this window has already left the screen.
    if (shareIt) shareEntry("levelUp");
}

void CWinLevelUpPanel::exit() {
    removeAllChildren();
    m_touchGroup = nullptr;
    m_rootPanel = nullptr;
    m_animation = nullptr;
    // Posted after the widgets and pointers are cleared, so listeners find the window already
    // empty. It goes out on every exit, whichever way the window was closed.
    engine::EventBus::getInstance().post(kCompleteEvent);
}

// ---- machine opened ------------------------------------------------------

namespace {
CWinLevelUpUnlockPanel* s_sharedCWinLevelUpUnlockPanel = nullptr;
}  // namespace

CWinLevelUpUnlockPanel* CWinLevelUpUnlockPanel::getSharedPtr() {
    if (!s_sharedCWinLevelUpUnlockPanel) s_sharedCWinLevelUpUnlockPanel = new CWinLevelUpUnlockPanel();
    return s_sharedCWinLevelUpUnlockPanel;
}

void CWinLevelUpUnlockPanel::destroyInstance() {
    if (!s_sharedCWinLevelUpUnlockPanel) return;
    s_sharedCWinLevelUpUnlockPanel->removeFromParent();
    s_sharedCWinLevelUpUnlockPanel->release();
    s_sharedCWinLevelUpUnlockPanel = nullptr;
}

void CWinLevelUpUnlockPanel::enter() {
    m_rootPanel = buildLayout(this, &m_touchGroup, kLayout, kTouchPriority, nullptr);
    if (!m_rootPanel) return;
    if (Widget* holder = m_rootPanel->seekByName("Panel_anim")) {
        CSpineAnimation* anim = playOnce(holder, kAnimation, 0.f, 10.f);
        // The picture is picked by number: index 3 loads machine3.png, so each machine that can be
        // announced needs such a file.
        auto* machine =
            engine::ui::ImageView::create("ui/level_up_unlock/machine" + std::to_string(m_machineIndex) + ".png");
        machine->setName("Image_machine");
        machine->setPosition(0.f, -10.f);
        onSlot(anim, "touming", machine);
    }
    if (Widget* tip = m_rootPanel->seekByName("Image_tip")) tip->setVisible(false);
    if (Widget* back = m_rootPanel->seekByName("Button_back")) {
        if (auto* face = dynamic_cast<engine::ui::ImageView*>(back->seekByName("Image_5"))) {
            // In the lobby the button enters the machine; elsewhere it only closes the window, and
            // the caption differs to match.
            face->loadTexture(lobbyShown() ? "ui/level_up_unlock/enterTxt.png" : "ui/level_up_unlock/gameTxt.png");
        }
    }
    for (const char* name : {"Button_close", "Button_back", "Button_lobby", "Panel_start", "Image_share"}) {
        if (Widget* w = m_rootPanel->seekByName(name)) {
            // Touch is switched on here, so it doesn't depend on how the layout file has set these
            // widgets.
            w->setTouchEnabled(true);
            w->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onTouch(s, t); });
        }
    }
}

// The index travels as a single char, so it has to fit in one.
void CWinLevelUpUnlockPanel::sendEnterMachine() {
    send(cmd::out::SelectVideo, {static_cast<char>(m_machineIndex)});
}

void CWinLevelUpUnlockPanel::onTouch(engine::Ref* sender, Widget::TouchEventType type) {
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w || !m_rootPanel) return;
    // Kept as a copy, so it doesn't depend on the widget, which closing tears down.
    const std::string name = w->getName();
    Widget* tip = m_rootPanel->seekByName("Image_tip");
    if (name == "Image_share") {
        // Press and hold: the tip shows on the first touch event, and the next event of another
        // type hides it, even a move. So this branch has to come before the test for ENDED.
        if (tip) tip->setVisible(type == Widget::TouchEventType::BEGAN);
        return;
    }
    if (type != Widget::TouchEventType::ENDED) return;
    // Closing tears the widgets down, so the box is read first.
    auto* box = dynamic_cast<engine::ui::CheckBox*>(m_rootPanel->seekByName("CheckBox_share"));
    const bool ticked = box && box->isSelected();
    // The lambda still reads m_machineIndex after removeFromParent, and changeGame runs before it
    // in some branches. This reference keeps the window alive to the end of the method.
    engine::RefPtr<engine::Node> keep(this);
    auto closeAndShare = [&](bool withShare) {
        removeFromParent();
        // Share entries are used for machines 1 to 4 only: index 4 shares unlockNewMachine4, index
        // 5 closes without sharing even when ticked.
        if (withShare && ticked && m_machineIndex >= 1 && m_machineIndex <= 4) {
            shareEntry("unlockNewMachine" + std::to_string(m_machineIndex));
        }
    };
    if (name == "Button_close") {
        closeAndShare(false);
    } else if (name == "Button_lobby") {
        CWinDesktop::sharedWinDesktop()->changeGame(GAME_TYPE_LOBBY);
        closeAndShare(true);
    } else if (name == "Button_back") {
        // In the lobby this asks the server for the machine; inside a game nothing is sent and the
        // player stays there.
        if (lobbyShown()) sendEnterMachine();
        closeAndShare(true);
    } else if (name == "Panel_start") {
        // Here a game is left for the lobby instead, and the tick is ignored.
        if (lobbyShown()) sendEnterMachine();
        else CWinDesktop::sharedWinDesktop()->changeGame(GAME_TYPE_LOBBY);
        closeAndShare(false);
    }
}

// The machine index is kept; receiveMsg sets it anew before the next showing.
void CWinLevelUpUnlockPanel::exit() {
    removeAllChildren();
    m_touchGroup = nullptr;
    m_rootPanel = nullptr;
}

// ---- unlock offer --------------------------------------------------------

namespace {
CWinMachineUnlockPanel* s_sharedCWinMachineUnlockPanel = nullptr;
}  // namespace

CWinMachineUnlockPanel* CWinMachineUnlockPanel::getSharedPtr() {
    if (!s_sharedCWinMachineUnlockPanel) s_sharedCWinMachineUnlockPanel = new CWinMachineUnlockPanel();
    return s_sharedCWinMachineUnlockPanel;
}

void CWinMachineUnlockPanel::destroyInstance() {
    if (!s_sharedCWinMachineUnlockPanel) return;
    s_sharedCWinMachineUnlockPanel->removeFromParent();
    s_sharedCWinMachineUnlockPanel->release();
    s_sharedCWinMachineUnlockPanel = nullptr;
}

// Holds a single offer: a newer one overwrites the older, unlike the queue of the level window.
// The values are read in enter and again at the tap, so an offer that arrives while the window is
// open changes what is sent, not the price on screen.
void CWinMachineUnlockPanel::receiveMsg(char kind, char index, short gems) {
    m_unlockKind = kind;
    m_machineIndex = index;
    m_gemPrice = gems;
}

void CWinMachineUnlockPanel::enter() {
    m_rootPanel = buildLayout(this, &m_touchGroup, kLayout, kTouchPriority, nullptr);
    if (!m_rootPanel) return;
    CSpineAnimation* anim = playOnce(m_rootPanel, kAnimation, 662.f, 395.f);
    // Caption and price ride on the same slot and move together; the price is set 90 to the right.
    onSlot(anim, "17", engine::ui::ImageView::create("ui/machine_unlock/use.png"));
    if (engine::ui::TextAtlas* price = CGameCommon::sharedGameCommon()->createMachineUnlockLabelAtlas()) {
        price->setName("Label_price");
        price->setString(std::to_string(m_gemPrice));
        price->setPosition(90.f, 0.f);
        onSlot(anim, "17", price);
    }
    for (const char* name : {"Button_close", "Button_unlock"}) {
        if (Widget* b = m_rootPanel->seekByName(name)) {
            b->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
        }
    }
}

void CWinMachineUnlockPanel::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    if (w->getName() == "Button_unlock") {
        // Checked here before asking the server. With 5 gems and a price of 8 nothing is sent and
        // the window stays open, as the return skips removeFromParent; with exactly 8 the request
        // goes out.
        if (CPlayer::sharedPlayer()->getGem() < m_gemPrice) {
            engine::log("Machine unlock: %d gems, %d needed", CPlayer::sharedPlayer()->getGem(), m_gemPrice);
            return;
        }
        // Kind first, then index, the same order in which the offer delivers them.
        send(cmd::out::UnlockMachine, {m_unlockKind, m_machineIndex});
    }
    removeFromParent();
}

void CWinMachineUnlockPanel::exit() {
    removeAllChildren();
    m_touchGroup = nullptr;
    m_rootPanel = nullptr;
}

// ---- new classic machine -------------------------------------------------

namespace {
CWinNewSlots* s_sharedCWinNewSlots = nullptr;
}  // namespace

CWinNewSlots* CWinNewSlots::getSharedPtr() {
    if (!s_sharedCWinNewSlots) s_sharedCWinNewSlots = new CWinNewSlots();
    return s_sharedCWinNewSlots;
}

void CWinNewSlots::destroyInstance() {
    if (!s_sharedCWinNewSlots) return;
    s_sharedCWinNewSlots->removeFromParent();
    s_sharedCWinNewSlots->release();
    s_sharedCWinNewSlots = nullptr;
}

void CWinNewSlots::setData(char type, short index) {
    m_slotsType = type;
    m_classicIndex = index;
    // The shared window may still be on screen for an earlier machine. Taking it off first lets it
    // be added again, so that enter builds the cards from the new values.
    if (getParent()) removeFromParent();
    // Neither enter nor exit resets the timer, so every showing has to come through here to get
    // its full time.
    m_showTimer = 0.f;
    CWinDesktop::sharedWinDesktop()->addDelayTipChild(this);
}

// Builds the file names from the index without checking it: index 2 loads classic_title_2.png and
// classic_2.png. The caller has to keep it in range. The title is anchored at its left edge, so
// titles of different widths start at the same x.
engine::Node* CWinNewSlots::makeCard(short index, float x) {
    using engine::ui::ImageView;
    ImageView* card = ImageView::create("ui/gameMain/classicBg.png");
    card->setName("Card_" + std::to_string(index));
    card->setPosition(x, -40.f);
    ImageView* title = ImageView::create("ui/gameMain/classic_title_" + std::to_string(index) + ".png");
    title->setAnchorPoint(engine::Vec2(0.f, 0.5f));
    title->setPosition(-60.f, 150.f);
    card->addChild(title);
    ImageView* picture = ImageView::create("ui/gameMain/classic_" + std::to_string(index) + ".png");
    picture->setPosition(0.f, -17.f);
    card->addChild(picture);
    ImageView* button = ImageView::create("ui/gameMain/classicBtn.png");
    button->setPosition(-2.f, -143.f);
    card->addChild(button);
    return card;
}

void CWinNewSlots::enter() {
    using namespace engine::ui;
    CAudioManager::sharedPtr()->PlayEasyRecharge();
    UILayer* group = UILayer::create();
    addChild(group);
    Layout* veil = Layout::create();
    veil->setContentSize(engine::Size(1400.f, 780.f));
    // Shifted by the camera offset so that the veil lines up with the visible part of the scene.
    veil->setPositionX(CWinDesktop::cameraOffsetX());
    veil->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    veil->setBackGroundColor(engine::Color3B(18, 3, 17));
    // 220 of 255: the screen below stays faintly visible.
    veil->setBackGroundColorOpacity(220);
    veil->setTouchEnabled(true);
    group->addWidget(veil);
    CSpineAnimation* anim = playOnce(veil, kAnimation, 700.f, 360.f);
    Widget* holder = Widget::create();
    holder->setName("Holder_cards");
    onSlot(anim, "touming", holder);
    // Type 0 announces the one machine named by m_classicIndex. Any other type ignores the index
    // and shows machines 0 and 2 side by side, 72 to each side of the centre.
    if (m_slotsType == 0) {
        // An index out of range is logged and adds no card; the veil, its animation and the close
        // button still appear, and the timer still ends the showing.
        if (m_classicIndex >= 0 && m_classicIndex < CMachineManager::kClassicCount) {
            m_card = makeCard(m_classicIndex, 0.f);
            holder->addChild(m_card);
        } else {
            engine::log("New machine: no classic machine %d", m_classicIndex);
        }
    } else {
        // With two cards m_card points to their common holder, not to a single card.
        m_card = holder;
        holder->addChild(makeCard(0, -72.f));
        holder->addChild(makeCard(2, 72.f));
    }
    Button* close = Button::create("ui/images/close.png");
    close->setName("Button_close");
    close->setPosition(1080.f, 650.f);
    close->addTouchEventListener([this](engine::Ref*, Widget::TouchEventType t) {
        if (t == Widget::TouchEventType::ENDED) removeFromParent();
    });
    veil->addChild(close);
    scheduleUpdate();
}

// Closes the window by itself when the player doesn't; both ways end in removeFromParent.
void CWinNewSlots::update(float dt) {
    m_showTimer += dt;
    if (m_showTimer >= kShowSeconds) removeFromParent();
}

void CWinNewSlots::exit() {
    unscheduleUpdate();
    removeAllChildren();
    m_card = nullptr;
}

// ---- wiring --------------------------------------------------------------

void registerLevelUpPanels() {
    // Meant to run once: a second call would wrap unlockMachineSuccess again and change to the
    // lobby twice for each unlock.
    CMessageReceive* receive = CMessageReceive::sharedMessageReceive();
    receive->setHandler(cmd::in::UnlockOffer, [](CMessage* m) {
        // Each read moves on through the message, so the order is fixed by its format. Separate
        // statements keep that order; as arguments of one call they could be evaluated in any
        // order.
        char kind = m->getChar();
        char index = m->getChar();
        short gems = m->getShort();
        CWinMachineUnlockPanel::getSharedPtr()->receiveMsg(kind, index, gems);
        CWinDesktop::sharedWinDesktop()->addTipsChild(CWinMachineUnlockPanel::getSharedPtr());
        // The loading panel goes last, when the offer has already been handed to the desktop.
        CWinLoadingPanel::getSharedPtr()->removeFromParent();
    });
    receive->setHandler(cmd::in::LevelExp, [](CMessage* m) {
        CPlayer* player = CPlayer::sharedPlayer();
        short level = m->getShort();
        player->setCurrentExp(m->getInt());
        player->setTotalExp(m->getInt());
        // The reward is read only when the level is higher than the stored one. With an equal or
        // lower level just the two experience values are taken over.
        if (level > player->getLevel()) {
            int reward = m->getInt();
            player->setLevel(level);
            engine::log("Level up to %d, reward %d", level, reward);
            std::vector<int> bets = player->getTotalBet();
            CWinLevelUpPanel* panel = CWinLevelUpPanel::getSharedPtr();
            // The last entry of the bet list is passed as the highest bet, or 0 when the list is
            // empty, since back() on an empty vector is undefined.
            panel->receiveMsg(level, reward, bets.empty() ? 0 : bets.back(),
                              static_cast<short>(player->getMaxAutoSpin()));
            CWinDesktop::sharedWinDesktop()->addDelayTipChild(panel);
            // Every tenth level may open a machine: level 30 gives position 3, while level 31
            // gives none.
            if (level % 10 == 0) {
                CMachineManager* machines = CMachineManager::sharedMachineManager();
                int position = level / 10;
                // Only a machine in the list can be announced.
                if (position < static_cast<int>(machines->getMachineList().size())) {
                    CMachine* machine = machines->getMachineByIndex(position);
                    // A machine that is already active isn't announced again.
                    if (machine && !machine->getIsActived()) {
                        CWinLevelUpUnlockPanel::getSharedPtr()->receiveMsg(static_cast<short>(position));
                        CWinDesktop::sharedWinDesktop()->addDelayTipChild(CWinLevelUpUnlockPanel::getSharedPtr());
                    }
                } else {
                    engine::log("Level %d: no machine %d to announce", level, position);
                }
            }
            // Only these three levels are reported for tracking, and only when the message raises
            // the player to exactly that level.
            if (level == 3 || level == 7 || level == 10) appsFlySDK::levelUp(level);
        }
        // Posted for every message, with or without a new level, and after the player record has
        // been updated, so listeners read the new values.
        engine::EventBus::getInstance().post("update_level_exp_event");
    });
    CMachineManager::Listener& l = CMachineManager::sharedMachineManager()->listener();
    l.levelUpUnlock = [](int index) {
        CWinLevelUpUnlockPanel::getSharedPtr()->receiveMsg(static_cast<short>(index));
        CWinDesktop::sharedWinDesktop()->addTipsChild(CWinLevelUpUnlockPanel::getSharedPtr());
    };
    l.newSlotsUnlocked = [](int type, int index) {
        CWinNewSlots::getSharedPtr()->setData(static_cast<char>(type), static_cast<short>(index));
    };
    // The lobby comes back first, then it selects the unlocked machine.
    auto select = l.unlockMachineSuccess;
    // Keeps the earlier handler in the capture and calls it after the change of game. It therefore
    // has to be installed before this function runs; set later, it would replace this wrapper and
    // the change to the lobby would be lost. An empty one is skipped.
    l.unlockMachineSuccess = [select](int kind, int index) {
        CWinDesktop::sharedWinDesktop()->changeGame(GAME_TYPE_LOBBY);
        if (select) select(kind, index);
    };
    // Asked at the moment of the call, not stored, so the answer follows the current state of the
    // level window.
    CWinMenuBottom::hooks().levelUpPanelShown = [] { return CWinLevelUpPanel::getSharedPtr()->isPending(); };
}
