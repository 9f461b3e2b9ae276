/*
 * Finds the bonus window on top by walking the node tree depth first, then asks it for its items.
 */
#include "Classes/bonus/BonusPickable.h"

#include "engine/scene/Node.h"

#include <algorithm>

namespace {
CBonusPickable* topmost(engine::Node* node) {
    std::vector<engine::Node*> children = node->getChildren();
    // Drawn last is on top: higher z first, later arrivals first.
    std::stable_sort(children.begin(), children.end(),
                     [](engine::Node* a, engine::Node* b) { return a->getLocalZOrder() < b->getLocalZOrder(); });
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        engine::Node* c = *it;
        if (!c->isRunning() || !c->isVisible()) continue;
        // A window nested inside another lies above it, so the inner one wins.
        if (CBonusPickable* inner = topmost(c)) return inner;
        if (auto* p = dynamic_cast<CBonusPickable*>(c)) return p;
    }
    return nullptr;
}
}  // namespace

CBonusPickable* findBonusOnShow(engine::Node* layer) { return layer ? topmost(layer) : nullptr; }

std::vector<CBonusPickable::Item> bonusPickableItems(engine::Node* layer) {
    CBonusPickable* p = findBonusOnShow(layer);
    return p ? p->getPickableItems() : std::vector<CBonusPickable::Item>();
}
