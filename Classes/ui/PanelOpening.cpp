/*
 * Two ways of opening a panel share one load step: a touch layer with its own priority is created,
 * the layout goes into it, and a root widget is picked and placed. They differ in when the layer
 * joins the owner: the centred way attaches it before loading, the popped way leaves that to
 * popIn() once the root is known.
 */
#include "Classes/ui/PanelOpening.h"

#include <cmath>

#include "Classes/ui/CWinDesktop.h"
#include "engine/base/Log.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

namespace {

// Loads layoutFile into touchGroup; the named root, else the layout, else
// nullptr once the missing layout is logged.
engine::ui::Widget* loadInto(engine::ui::UILayer* touchGroup, const char* layoutFile, const char* rootName,
                             const char* what) {
    using namespace engine::ui;
    Widget* layout = LayoutLoader::getInstance().widgetFromFile(layoutFile);
    if (!layout) {
        engine::log("%s: layout %s missing", what, layoutFile);
        return nullptr;
    }
    touchGroup->addWidget(layout);
    Widget* root = Helper::seekWidgetByName(layout, rootName);
    return root ? root : layout;
}

}  // namespace

// A root 1001 wide in a 1280 wide view comes to x = 139.5 and is cut to 139.
engine::ui::Widget* openCenteredPanel(engine::Node* owner, engine::ui::UILayer*& touchGroup, int touchPriority,
                                      const char* layoutFile, const char* rootName, const char* what) {
    using namespace engine::ui;
    touchGroup = UILayer::create();
    touchGroup->setTouchPriority(touchPriority);
    owner->addChild(touchGroup);
    Widget* root = loadInto(touchGroup, layoutFile, rootName, what);
    if (!root) return nullptr;
    // Whole pixels, so the panel's art does not land between them.
    root->setPositionX(std::trunc((CWinDesktop::visibleWidth() - root->getContentSize().width) * 0.5f));
    return root;
}

engine::ui::Widget* openPoppedPanel(engine::Node* owner, engine::ui::UILayer*& touchGroup, int touchPriority,
                                    const char* layoutFile, const char* rootName, const char* what) {
    using namespace engine::ui;
    touchGroup = UILayer::create();
    touchGroup->setTouchPriority(touchPriority);
    Widget* root = loadInto(touchGroup, layoutFile, rootName, what);
    if (!root) {
        // popIn() is not reached on this path, so the layer is attached here; without it
        // touchGroup would point to a layer that owner does not hold.
        owner->addChild(touchGroup);
        return nullptr;
    }
    CWinDesktop::popIn(owner, touchGroup, nullptr);
    root->setPositionX(CWinDesktop::cameraOffsetX());
    return root;
}
