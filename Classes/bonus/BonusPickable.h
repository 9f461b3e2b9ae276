#pragma once
// What a bonus window on show offers to be picked, for anyone that plays a
// board by taps (the play bot, end-to-end tests): the items a tap would
// pick right now and where they are on the screen.
#include "engine/base/Types.h"

#include <vector>

namespace engine {
class Node;
namespace ui {
class Widget;
}
}  // namespace engine

class CBonusPickable {
public:
    struct Item {
        engine::ui::Widget* widget;   // tap it (its world centre)
        int tag;                      // what the pick sends
        engine::Vec2 screen;          // the widget's world centre
    };
    virtual ~CBonusPickable() = default;
    // Empty while a reply is awaited, an outcome plays or the result shows.
    virtual std::vector<Item> getPickableItems() const = 0;
};

// The topmost bonus window on show below `layer` (its running, visible
// children, last drawn first, and their children): null when none offers
// an item interface.
CBonusPickable* findBonusOnShow(engine::Node* layer);
// The items a tap would pick now in the bonus window on show (empty when
// there is none or it is busy).
std::vector<CBonusPickable::Item> bonusPickableItems(engine::Node* layer);
