/*
 * Loads the sea layout on entry, centres it on the design width and lets the frame update push its
 * cloud along until exit.
 */
#include "Classes/bonus/CWinBackgroundSea.h"

#include "Classes/common/CGameCamera.h"
#include "engine/base/Log.h"
#include "engine/ui/LayoutLoader.h"

#include <cmath>

using engine::ui::Helper;
using engine::ui::Widget;

CWinBackgroundSea* CWinBackgroundSea::create() {
    auto* sea = new CWinBackgroundSea();
    sea->autorelease();
    sea->setName("sea_background");
    return sea;
}

void CWinBackgroundSea::enter() {
    m_touchGroup = engine::ui::UILayer::create();
    m_touchGroup->setTouchEnabled(false);
    addChild(m_touchGroup.get());
    Widget* layout = engine::ui::LayoutLoader::getInstance().widgetFromFile(kLayout);
    if (!layout) {
        engine::log("Sea background: layout %s could not be loaded", kLayout);
        return;
    }
    m_touchGroup->addWidget(layout);
    m_root = Helper::seekWidgetByName(layout, "Panel_1");
    if (!m_root) m_root = layout;
    const float width = CGameCamera::sharedGameCamera()->getDesignWidth();
    // Truncated to a whole pixel: a panel 1401 wide on a width of 1600 lands at 99, not 99.5.
    m_root->setPositionX(std::trunc((width - m_root->getContentSize().width) / 2.f));
    m_cloud = Helper::seekWidgetByName(m_root, "Image_cloud");
    scheduleUpdate();
}

void CWinBackgroundSea::exit() {
    unscheduleUpdate();
    removeAllChildren();
    m_touchGroup = nullptr;
    // Both point into the tree just removed; update tests m_cloud before using it.
    m_root = m_cloud = nullptr;
}

void CWinBackgroundSea::update(float) {
    if (!m_cloud) return;
    float x = m_cloud->getPositionX() + kCloudStep;
    // At 1720 the cloud still stands; the next step gives 1721, which becomes -320.
    if (x > kCloudWrapAt) x = kCloudRestart;
    m_cloud->setPositionX(x);
}
