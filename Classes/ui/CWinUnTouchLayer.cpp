/*
 * Registers the layer as a targeted, swallowing touch delegate when it enters the scene and
 * removes it when it leaves; onTouchBegan() answers true to whatever touch arrives, which is what
 * claims it.
 */
#include "Classes/ui/CWinUnTouchLayer.h"

CWinUnTouchLayer* CWinUnTouchLayer::create() {
    auto* layer = new CWinUnTouchLayer();
    layer->autorelease();
    return layer;
}

CWinUnTouchLayer::~CWinUnTouchLayer() {
    engine::TouchDispatcher::getInstance().removeDelegate(this);
}

void CWinUnTouchLayer::onEnter() {
    engine::Layer::onEnter();
    if (m_touchEnabled) engine::TouchDispatcher::getInstance().addTargetedDelegate(this, kTouchPriority, true);
}

void CWinUnTouchLayer::onExit() {
    engine::Layer::onExit();
    engine::TouchDispatcher::getInstance().removeDelegate(this);
}

bool CWinUnTouchLayer::onTouchBegan(engine::Touch*) {
    return true;
}
