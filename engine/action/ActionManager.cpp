/*
 * Keeps one element per target holding that target's actions, and steps them all from update. The
 * list _elements fixes the walking order, while _byTarget finds the element that currently belongs
 * to a node. Callbacks may add or remove actions in the middle of a walk, so removal only empties
 * an entry or marks an element dead, and compact erases them once the walk is over. The frame
 * counter _epoch keeps an action added during a frame from being stepped in that same frame.
 */
#include "engine/action/ActionManager.h"

#include "engine/action/Action.h"
#include "engine/base/Log.h"
#include "engine/scene/Node.h"

#include <algorithm>

namespace engine {

ActionManager::~ActionManager() = default;

ActionManager::Element* ActionManager::find(const Node* target) const {
    auto it = _byTarget.find(target);
    return it == _byTarget.end() ? nullptr : it->second.get();
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    if (action->getTarget() && !action->isDone()) {
        // Its progress belongs to the node it already runs on.
        log("ActionManager: action already running; run a clone() instead");
        return;
    }
    Element* e = find(target);
    if (!e) {
        auto el = std::make_shared<Element>();
        el->target = target;
        el->paused = paused;
        _elements.push_back(el);
        _byTarget[target] = el;
        e = el.get();
    }
    // The flag covers the whole target, so the latest call also pauses or resumes the actions it
    // already had.
    e->paused = paused;
    e->actions.push_back(Entry{RefPtr<Action>(action), _epoch});
    ++e->live;
    // Starting comes last, once the entry is complete, because it can run code that calls back
    // into the manager; e is not used afterwards.
    action->startWithTarget(target);
}

// Empties the slot but leaves it in place, so indexes held by a running walk stay valid. The entry
// is cleared and uncounted before stop runs, so code called from there already sees the action as
// gone, and the local reference keeps the action alive until stop returns.
void ActionManager::dropEntry(Element& e, size_t index) {
    RefPtr<Action> a = std::move(e.actions[index].action);
    e.actions[index].action = nullptr;
    --e.live;
    _needsCompact = true;
    if (a && a->getTarget()) a->stop();
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Element* e = find(action->getOriginalTarget());
    if (!e) return;
    for (size_t i = 0; i < e->actions.size(); ++i) {
        if (e->actions[i].action == action) {
            dropEntry(*e, i);
            break;
        }
    }
}

// Removes just the first match in the order the actions were added; removeAllActionsByTag takes
// every one.
void ActionManager::removeActionByTag(int tag, Node* target) {
    Element* e = find(target);
    if (!e) return;
    for (size_t i = 0; i < e->actions.size(); ++i) {
        if (e->actions[i].action && e->actions[i].action->getTag() == tag) {
            dropEntry(*e, i);
            break;
        }
    }
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    Element* e = find(target);
    if (!e) return;
    for (size_t i = 0; i < e->actions.size(); ++i) {
        if (e->actions[i].action && e->actions[i].action->getTag() == tag) dropEntry(*e, i);
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    auto it = _byTarget.find(target);
    if (it == _byTarget.end()) return;
    std::shared_ptr<Element> e = it->second;
    // Unmapped before anything is stopped: if a stop adds a new action to this node, it goes into
    // a fresh element instead of the one being emptied. The local shared_ptr keeps the old element
    // alive meanwhile.
    _byTarget.erase(it);
    e->dead = true;
    for (size_t i = 0; i < e->actions.size(); ++i) {
        if (e->actions[i].action) dropEntry(*e, i);
    }
    _needsCompact = true;
}

void ActionManager::removeAllActions() {
    // Walks a copy because stopping actions can append to _elements. Elements created that way are
    // not in the copy and survive the call.
    auto elements = _elements;
    for (auto& e : elements) {
        if (!e->dead) removeAllActionsFromTarget(e->target);
    }
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    Element* e = find(target);
    if (!e) return nullptr;
    for (const auto& en : e->actions) {
        if (en.action && en.action->getTag() == tag) return en.action.get();
    }
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Element* e = find(target);
    return e ? e->live : 0;
}

size_t ActionManager::getNumberOfRunningActions() const {
    size_t n = 0;
    for (const auto& kv : _byTarget) n += kv.second->live;
    return n;
}

// Has no effect on a node without an element, and the pause is not remembered; the paused argument
// of addAction sets the state for a first action.
void ActionManager::pauseTarget(Node* target) {
    if (Element* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Element* e = find(target)) e->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const {
    Element* e = find(target);
    return e && e->paused;
}

// Opens the frame early, so that actions added between here and update count as new. An action
// added at epoch 1 is stepped by the update at epoch 2, while one added after beginFrame raised
// the counter to 2 waits for epoch 3.
void ActionManager::beginFrame() {
    ++_epoch;
    _frameBegun = true;
}

// Removed entries are dropped after the next frame's walk, so that stopping
// many nodes at once stays linear.
void ActionManager::update(float dt) {
    // Without a beginFrame call, update has to move the counter itself, or actions added since the
    // last update would be skipped as new.
    if (!_frameBegun) ++_epoch;
    _frameBegun = false;
    const uint64_t frame = _epoch;
    _updating = true;
    const size_t count = _elements.size();
    for (size_t i = 0; i < count && i < _elements.size(); ++i) {
        // Elements leave the list only in compact(), after this walk.
        Element* e = _elements[i].get();
        // Tested before the target is retained, since a dead element may point to a node that no
        // longer exists.
        if (e->dead || e->paused || e->live == 0) continue;
        RefPtr<Node> keepTarget(e->target);
        const size_t n = e->actions.size();
        for (size_t j = 0; j < n && j < e->actions.size(); ++j) {
            if (e->dead || e->paused) break;   // stopped or detached by a callback
            // Held by value because the step may empty this slot or make the vector reallocate;
            // the slot is looked up by index again afterwards.
            RefPtr<Action> a = e->actions[j].action;
            if (!a || e->actions[j].epoch == frame) continue;
            a->step(dt);
            if (e->dead) break;
            // Still ours (not removed from inside its own step) and done.
            if (j < e->actions.size() && e->actions[j].action == a && a->isDone()) dropEntry(*e, j);
        }
    }
    _updating = false;
    if (_needsCompact) compact();
}

void ActionManager::compact() {
    for (auto& e : _elements) {
        e->actions.erase(std::remove_if(e->actions.begin(), e->actions.end(),
                                        [](const Entry& en) { return !en.action; }),
                         e->actions.end());
        if (e->live == 0 && !e->dead) {
            // No action left: forget the target (it may die any time now).
            auto it = _byTarget.find(e->target);
            // The identity check protects a newer element that the same node may have received in
            // the meantime.
            if (it != _byTarget.end() && it->second == e) _byTarget.erase(it);
            e->dead = true;
        }
    }
    _elements.erase(std::remove_if(_elements.begin(), _elements.end(),
                                   [](const std::shared_ptr<Element>& e) { return e->dead; }),
                    _elements.end());
    _needsCompact = false;
}

} // namespace engine
