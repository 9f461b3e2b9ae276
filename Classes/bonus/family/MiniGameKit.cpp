#include "Classes/bonus/family/MiniGameKit.h"

#include "Classes/bonus/CBonusSelector.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/common/CGameCommon.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "engine/action/Actions.h"
#include "engine/base/EventBus.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/media/Sprite.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

#include <cmath>

namespace minigame {

std::string thirdPath(const std::string& suffix) {
    return engine::FileUtils::getInstance().getWritablePath() + "machine_third" + suffix;
}

engine::ui::Widget* buildLayout(CWinNode* window, const std::string& file, const char* rootName,
                                engine::RefPtr<engine::ui::UILayer>& touchGroup) {
    touchGroup = engine::ui::UILayer::create();
    touchGroup->setTouchPriority(kTouchPriority);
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
    const float width = CGameCamera::sharedGameCamera()->getDesignWidth();
    root->setPositionX(std::trunc((width - root->getContentSize().width) / 2.f));
    return root;
}

void sendPick(short cmd, int tag) {
    CMessage request;
    request.setCmdId(cmd);
    request.setChar(static_cast<char>(tag));
    CMessageSend::sharedMessageSend()->sendMsg(request);
}

void floatCoins(engine::Node* parent, const engine::Vec2& pos, int amount) {
    if (!parent) return;
    engine::ui::Widget* coins = CGameCommon::sharedGameCommon()->getGoldNumMoney(amount);
    coins->setName("pick_coins");
    coins->setPosition(pos);
    parent->addChild(coins, 20);
    coins->runAction(engine::Sequence::create(
        engine::EaseSineIn::create(engine::MoveBy::create(0.8f, engine::Vec2(0.f, 150.f))),
        engine::RemoveSelf::create()));
}

CFreeGameBalance* showBalanceOnce(CWinNode* window, engine::RefPtr<CFreeGameBalance>& balance, BALANCE_TYPE type,
                                  int total) {
    if (balance) return balance.get();
    balance = CFreeGameBalance::create(type, total);
    window->addChild(balance.get(), 100);
    return balance.get();
}

int failedCommand(engine::Ref* eventObject) {
    auto* cmd = dynamic_cast<engine::Integer*>(eventObject);
    return cmd ? cmd->getValue() : 0;
}

void replyUnreadable(int cmd) {
    engine::log("Reply %d too short, ignored", cmd);
    engine::EventBus::getInstance().post(CBonusSelector::kPickFailedEvent, engine::Integer::create(cmd));
}

engine::Node* putPicture(engine::Node* parent, const std::string& file, const engine::Vec2& pos, int z, float scale) {
    if (!parent) return nullptr;
    engine::Sprite* picture = engine::Sprite::create(file);
    picture->setPosition(pos);
    picture->setScale(scale);
    parent->addChild(picture, z);
    return picture;
}

}  // namespace minigame
