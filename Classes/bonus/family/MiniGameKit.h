#pragma once
// Small pieces the third and fourth machines' mini-games share on top of
// the pick board: the layout build, the third machine's downloaded folder,
// pictures placed on the board and replies too short to read.
#include "engine/base/Ref.h"
#include "engine/base/Types.h"

#include <string>

namespace engine {
class Node;
namespace ui {
class UILayer;
class Widget;
}
}  // namespace engine
class CWinNode;

namespace minigame {

// The downloaded folder of the third machine followed by suffix.
std::string thirdPath(const std::string& suffix);

// Loads the layout into a new touch group (the board's priority) added to
// window, finds the root and centres it horizontally. Never null: a missing
// file or root is logged and stood in for by an empty widget.
engine::ui::Widget* buildLayout(CWinNode* window, const std::string& file, const char* rootName,
                                engine::RefPtr<engine::ui::UILayer>& touchGroup);

// A picture at pos in parent (a placeholder when the file is missing).
engine::Node* putPicture(engine::Node* parent, const std::string& file, const engine::Vec2& pos, int z = 5,
                         float scale = 1.f);

// A reply too short to read: logged, and the board waiting for it (its pick
// request cmd) lets the player pick again.
void replyUnreadable(int replyCmd, short pickCmd);

}  // namespace minigame
