#pragma once
// What the third and fourth machines' mini-games share: the layout build,
// one pick request, the floating coin amount, the balance shown once and the
// pick that got no answer.
#include "Classes/bonus/CFreeGameBalance.h"
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/base/Types.h"

#include <string>

namespace engine {
namespace ui {
class UILayer;
class Widget;
}
}
class CMachine;

namespace minigame {

// Touch priority of the bonus boards.
constexpr int kTouchPriority = 0;

// The downloaded folder of the third machine followed by suffix.
std::string thirdPath(const std::string& suffix);

// Loads the layout into a new touch group added to window, finds the root
// and centres it horizontally. Never null: a missing file or root is logged
// and stood in for by an empty widget so the window still works.
engine::ui::Widget* buildLayout(CWinNode* window, const std::string& file, const char* rootName,
                                engine::RefPtr<engine::ui::UILayer>& touchGroup);

// Sends request cmd with the picked item's tag.
void sendPick(short cmd, int tag);

// A coin amount at pos in parent that floats 150 points up in 0.8 s and goes.
void floatCoins(engine::Node* parent, const engine::Vec2& pos, int amount);

// The balance of type with total, added to window once: later calls give
// the one already made.
CFreeGameBalance* showBalanceOnce(CWinNode* window, engine::RefPtr<CFreeGameBalance>& balance, BALANCE_TYPE type,
                                  int total);

// The command id a "bonus_pick_failed_event" names (0 when it names none).
int failedCommand(engine::Ref* eventObject);

// A reply too short to read: logged, and the window waiting for it lets
// the player pick again.
void replyUnreadable(int cmd);

// A picture at pos in parent (placeholder when the file is missing).
engine::Node* putPicture(engine::Node* parent, const std::string& file, const engine::Vec2& pos, int z = 5,
                         float scale = 1.f);

}  // namespace minigame
