#pragma once
// Steps every running action once per frame, targets in the order they got
// their first action, each target's actions in the order they were run.
// Targets are not retained (a node drops its actions when it dies), but a
// target and its action are kept alive while the action steps, so a
// callback may remove its own node or an ancestor.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

class Action;
class Node;

class ActionManager {
public:
    ActionManager() = default;
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    // Starts the action on the target now; it steps from the next frame
    // (and only while the target is not paused).
    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    void removeAllActionsFromTarget(Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    size_t getNumberOfRunningActions() const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;

    void beginFrame();
    void update(float dt);

private:
    struct Entry {
        RefPtr<Action> action;   // null once removed
        uint64_t epoch = 0;
    };
    struct Element {
        Node* target = nullptr;
        std::vector<Entry> actions;
        size_t live = 0;
        bool paused = false;
        bool dead = false;
    };
    Element* find(const Node* target) const;
    void dropEntry(Element& e, size_t index);
    void compact();

    std::vector<std::shared_ptr<Element>> _elements;
    std::unordered_map<const Node*, std::shared_ptr<Element>> _byTarget;
    uint64_t _epoch = 1;
    bool _frameBegun = false;
    bool _updating = false;
    bool _needsCompact = false;
};

} // namespace engine
