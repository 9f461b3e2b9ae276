/*
 * Turns a server notice into a banner that removes itself after a fixed time. parseMessage stores
 * the fields and puts the one shared node into the desktop's menu layer; enter then builds the
 * layout from those fields, so they must be set before the node is added. The winner's picture
 * arrives later through a callback, with a placeholder standing in when there is none. update
 * counts the time shown, and exit drops the layout so that the next showing starts afresh.
 */
#include "Classes/slots/classic/CWinJackpotWinner.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/common/CGameCommon.h"
#include "Classes/net/CMessage.h"
#include "Classes/resource/ImageDownloader.h"
#include "Classes/ui/CWinDesktop.h"
#include "engine/base/Log.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Controls.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
CWinJackpotWinner* s_shared = nullptr;
constexpr const char* kPlaceholder = "ui/live/19.png";
constexpr float kPlaceholderScale = 0.65f;
}  // namespace

CWinJackpotWinner* CWinJackpotWinner::getSharedPtr() {
    if (!s_shared) s_shared = new CWinJackpotWinner();
    return s_shared;
}

void CWinJackpotWinner::destroyInstance() {
    if (!s_shared) return;
    s_shared->removeFromParent();
    // Gives up the reference held since creation; the parent's reference has already gone with the
    // removal above.
    s_shared->release();
    s_shared = nullptr;
}

std::string CWinJackpotWinner::amountText(int amount) {
    std::string digits;
    CGameCommon::sharedGameCommon()->intToCommaString(amount, &digits);
    return "$" + digits;
}

std::string CWinJackpotWinner::pictureFileFor(const std::string& name) {
    // The name comes from the server: it must never become a path.
    std::string stem = ImageDownloader::safeFileName(name);
    // A name with nothing usable in it still needs a file, so it gets "jackpot_winner.jpg".
    if (stem.empty()) stem = "jackpot_winner";
    return ImageDownloader::safeFileName(stem + ".jpg");
}

void CWinJackpotWinner::parseMessage(CMessage* message) {
    // The four reads must follow the order of the message. They go into locals first, so a notice
    // that is too short leaves the stored fields and a banner already on screen as they were.
    const int machine = message->getChar();
    const int amount = message->getInt();
    std::string name = message->getString();
    std::string url = message->getString();
    if (message->isOverrun()) {
        engine::log("Jackpot winner notice too short");
        return;
    }
    // The four machine pictures are c0 to c3.
    m_machine = machine >= 0 && machine <= 3 ? machine : 0;
    m_amount = amount;
    m_name = std::move(name);
    m_url = std::move(url);
    // Works from the member, because the local name was moved from above.
    m_pictureFile = pictureFileFor(m_name);
    engine::log("Jackpot winner: %s won %d on machine %d", m_name.c_str(), m_amount, m_machine);
    CWinDesktop* desktop = CWinDesktop::sharedWinDesktop();
    // The extra reference keeps the node alive between leaving its old parent and joining the new
    // one. Leaving first lets a banner that is still showing be rebuilt with the new winner and a
    // full ten seconds.
    retain();
    removeFromParent();
    m_elapsed = 0.f;
    if (desktop->getMenuLayer()) desktop->addMenuChild(this);
    else engine::log("Jackpot winner: no desktop on screen, the notice is not shown");
    release();
}

void CWinJackpotWinner::enter() {
    m_elapsed = 0.f;
    Widget* layout = engine::ui::LayoutLoader::getInstance().widgetFromFile(kLayout);
    if (!layout) {
        engine::log("Jackpot winner: layout %s missing", kLayout);
        return;
    }
    addChild(layout);
    m_rootPanel = layout;
    // Placed from the right edge, so the banner keeps its distance on screens of different width:
    // 1280 wide gives x = 1188.
    layout->setPosition(CWinDesktop::visibleWidth() - 92.f, 600.f);
    CAudioManager::sharedPtr()->PlayEasyRecharge();
    CWinDesktop::sharedWinDesktop()->playGoldRainEffect();
    if (auto* machine = dynamic_cast<engine::ui::ImageView*>(layout->seekByName("Image_machine")))
        machine->loadTexture("ui/jackpot/c" + std::to_string(m_machine) + ".png");
    if (auto* amount = dynamic_cast<engine::ui::TextBMFont*>(layout->seekByName("BitmapLabel_amount")))
        amount->setString(amountText(m_amount));
    if (auto* name = dynamic_cast<engine::ui::Text*>(layout->seekByName("Text_name"))) name->setString(m_name);
    // The slot is also the mark by which pictureLoaded tells whether an answer belongs to this
    // showing.
    m_pictureSlot = layout->seekByName("Node_picture");
    if (m_url.empty()) {
        showPicture(nullptr);
    } else {
        ImageDownloader* loader = ImageDownloader::create();
        loader->SendHttpRequest(this, &CWinJackpotWinner::pictureLoaded, m_url.c_str(), m_pictureSlot, m_pictureFile);
    }
    scheduleUpdate();
}

void CWinJackpotWinner::pictureLoaded(engine::Node* node, engine::SpriteFrame* frame, imgstruct*) {
    // A notice shown again since has a picture slot of its own.
    if (!node || node != m_pictureSlot || !isRunning()) return;
    // A failed download may come as a null frame, which showPicture turns into the placeholder.
    showPicture(frame);
}

void CWinJackpotWinner::showPicture(engine::SpriteFrame* frame) {
    if (!m_pictureSlot) return;
    // Emptying the slot makes a new picture replace the old one rather than cover it.
    m_pictureSlot->removeAllChildren();
    engine::Sprite* picture = frame ? engine::Sprite::createWithSpriteFrame(frame) : engine::Sprite::create(kPlaceholder);
    const float width = picture->getContentSize().width;
    // Scales a downloaded picture to a width of 65 whatever its size, so one 130 wide gets 0.5.
    // The width test prevents a division by zero.
    if (frame && width > 0.f) picture->setScale(kPictureWidth / width);
    else picture->setScale(kPlaceholderScale);
    picture->setName("winner_picture");
    m_pictureSlot->addChild(picture);
}

void CWinJackpotWinner::update(float dt) {
    m_elapsed += dt;
    if (m_elapsed > kShowSeconds) removeFromParent();
}

void CWinJackpotWinner::exit() {
    unscheduleUpdate();
    removeAllChildren();
    // Both pointers are plain and refer into the layout just removed. Clearing them also makes a
    // late picture answer fail the slot comparison in pictureLoaded.
    m_rootPanel = nullptr;
    m_pictureSlot = nullptr;
}
