#pragma once
// One skeletal animation as a node: delayed start, completion callback,
// replay after an interval and removal once it has played.
#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

#include <functional>
#include <string>

namespace engine {
class SkeletonAnimation;
}

class CSpineAnimation : public engine::Node {
public:
    using CompleteCallback = std::function<void(engine::Node*)>;

    static CSpineAnimation* create(const std::string& json, const std::string& atlas, float scale);

    void setAnimation(const char* name, bool loop, int track = 0, bool visible = true, bool restartUpdate = true,
                      float delay = 0.f);
    void addCompleteCallFuncN(CompleteCallback callback, bool restartUpdate = true);
    template <class T>
    void addCompleteCallFuncN(T* target, void (T::*method)(engine::Node*), bool restartUpdate = true) {
        addCompleteCallFuncN([target, method](engine::Node* n) { (target->*method)(n); }, restartUpdate);
    }
    void setAnimationCompleteRemove(float delay = 0.f);
    void setIntervalPlay(float interval, bool hideBetween);
    engine::Node* getNodeForSlot(const char* slot);
    // Hides the node and removes it after delay seconds (at once for 0).
    void close(float delay);
    // Forgets the callback, interval, delays and removal, stops the update.
    void reset();

    engine::SkeletonAnimation* getSkeleton() const { return m_skeleton.get(); }
    const std::string& getAnimationName() const { return m_animationName; }
    bool isLoop() const { return m_loop; }
    bool isWaitingForStart() const { return m_startDelay > 0.f; }

    void update(float dt) override;

private:
    CSpineAnimation() = default;
    void startAnimation();
    void removeAfter(float delay);

    CompleteCallback m_callback;
    float m_interval = 0.f;
    bool m_hideBetween = false;
    std::string m_animationName;
    bool m_loop = false;
    int m_track = 0;
    float m_startDelay = 0.f;
    float m_elapsed = 0.f;
    bool m_removeOnComplete = false;
    float m_removeDelay = 0.f;
    bool m_removing = false;
    engine::RefPtr<engine::SkeletonAnimation> m_skeleton;
};
