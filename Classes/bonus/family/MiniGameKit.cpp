/*
 * Builds parts that several boards need in the same form: a layout in its own touch layer, a
 * picture on a parent, a downloaded path and the recovery from an unreadable reply. buildLayout
 * fills in for a missing file or root so that the caller can go on building. replyUnreadable works
 * through the event bus, so it needs no pointer to the board.
 */
#include "Classes/bonus/family/MiniGameKit.h"

#include "Classes/bonus/BonusGames.h"
#include "Classes/bonus/CBonusBoard.h"
#include "Classes/bonus/CWinPoseidonGameSelect.h"
#include "Classes/common/CGameCamera.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/media/Sprite.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

#include <cmath>

namespace minigame {

std::string thirdPath(const std::string& suffix) { return CWinPoseidonGameSelect::thirdMachinePath(suffix.c_str()); }

engine::ui::Widget* buildLayout(CWinNode* window, const std::string& file, const char* rootName,
                                engine::RefPtr<engine::ui::UILayer>& touchGroup) {
    // The caller's reference holds the layer as well as the window does, so the caller drops it
    // when the board closes.
    touchGroup = engine::ui::UILayer::create();
    touchGroup->setTouchPriority(CBonusBoard::kTouchPriority);
    window->addChild(touchGroup.get());
    engine::ui::Widget* layout = engine::ui::LayoutLoader::getInstance().widgetFromFile(file);
    if (!layout) {
        engine::log("Bonus game: layout %s could not be loaded", file.c_str());
        layout = engine::ui::Widget::create();
    }
    touchGroup->addWidget(layout);
    engine::ui::Widget* root = engine::ui::Helper::seekWidgetByName(layout, rootName);
    if (!root) {
        engine::log("Bonus game: no %s in %s", rootName, file.c_str());
        root = layout;
    }
    // Truncated to a whole number: a width of 1400 and a root of 1281 give 59.5, placed at 59. A
    // root wider than the design width gets a negative x.
    const float width = CGameCamera::sharedGameCamera()->getDesignWidth();
    root->setPositionX(std::trunc((width - root->getContentSize().width) / 2.f));
    return root;
}

engine::Node* putPicture(engine::Node* parent, const std::string& file, const engine::Vec2& pos, int z, float scale) {
    if (!parent) return nullptr;
    engine::Sprite* picture = engine::Sprite::create(file);
    picture->setPosition(pos);
    picture->setScale(scale);
    parent->addChild(picture, z);
    return picture;
}

void replyUnreadable(int replyCmd, short pickCmd) {
    engine::log("Reply %d too short, ignored", replyCmd);
    // The event carries the command of the pick request, not that of the reply.
    engine::EventBus::getInstance().post(bonusgames::kPickFailedEvent, engine::Integer::create(pickCmd));
}

}  // namespace minigame
