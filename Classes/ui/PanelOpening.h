#pragma once
// The opening steps reward windows share: a touch layer of their own with the
// layout inside it, then the root panel centred or popped in.
namespace engine {
class Node;
namespace ui {
class UILayer;
class Widget;
}  // namespace ui
}  // namespace engine

// Builds the touch layer under owner (touchGroup is set even when the layout
// is missing, so exit() can tear it down) and loads layoutFile into it.
// Returns the widget named rootName, or the layout itself when no such widget
// exists; nullptr (after logging "<what>: layout <file> missing") when the
// layout cannot be loaded.
engine::ui::Widget* openCenteredPanel(engine::Node* owner, engine::ui::UILayer*& touchGroup, int touchPriority,
                                      const char* layoutFile, const char* rootName, const char* what);

// Same load, but the touch layer pops in (CWinDesktop::popIn, which attaches
// it) and the root sits at the camera's left edge; on a missing layout the
// layer is attached as it is.
engine::ui::Widget* openPoppedPanel(engine::Node* owner, engine::ui::UILayer*& touchGroup, int touchPriority,
                                    const char* layoutFile, const char* rootName, const char* what);
