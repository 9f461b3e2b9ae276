/*
 * Plays one named skeleton animation and carries out what follows it from the per-frame update.
 * setAnimation starts the track at once, or hides the node until a delay has run out. After that,
 * update waits for the track to complete and then calls back, removes the node or replays it after
 * an interval. All of this needs the update to be scheduled, so the setters schedule it unless the
 * caller declines.
 */
#include "Classes/slots/CSpineAnimation.h"

#include "engine/media/Skeleton.h"

CSpineAnimation* CSpineAnimation::create(const std::string& json, const std::string& atlas, float scale) {
    auto* node = new CSpineAnimation();
    node->m_skeleton = engine::SkeletonAnimation::createWithFile(json, atlas, scale);
    node->addChild(node->m_skeleton.get());
    node->autorelease();
    return node;
}

void CSpineAnimation::startAnimation() {
    // Also restarts the clock for the replay interval, so time spent in the start delay does not
    // count towards it.
    m_elapsed = 0.f;
    m_skeleton->setAnimation(m_track, m_animationName, m_loop);
}

void CSpineAnimation::setAnimation(const char* name, bool loop, int track, bool visible, bool restartUpdate,
                                   float delay) {
    m_animationName = name ? name : "";
    m_loop = loop;
    m_track = track;
    m_elapsed = 0.f;
    // With a delay the visible argument is ignored, and the update is scheduled whatever
    // restartUpdate says, because update does the countdown.
    if (delay > 0.f) {
        m_startDelay = delay;
        setVisible(false);
    } else {
        m_startDelay = 0.f;
        setVisible(visible);
        startAnimation();
    }
    if (restartUpdate || delay > 0.f) scheduleUpdate();
}

void CSpineAnimation::addCompleteCallFuncN(CompleteCallback callback, bool restartUpdate) {
    m_callback = std::move(callback);
    if (restartUpdate) scheduleUpdate();
}

void CSpineAnimation::setAnimationCompleteRemove(float delay) {
    m_removeOnComplete = true;
    m_removeDelay = delay;
    scheduleUpdate();
}

void CSpineAnimation::setIntervalPlay(float interval, bool hideBetween) {
    m_interval = interval;
    m_hideBetween = hideBetween;
    m_elapsed = 0.f;
    scheduleUpdate();
}

engine::Node* CSpineAnimation::getNodeForSlot(const char* slot) {
    return slot ? m_skeleton->getSlotNode(slot) : nullptr;
}

void CSpineAnimation::removeAfter(float delay) {
    // The first removal wins: a later call cannot change its delay.
    if (m_removing) return;
    m_removing = true;
    unscheduleUpdate();
    if (delay <= 0.f) {
        removeFromParent();
        return;
    }
    scheduleOnce([this](float) { removeFromParent(); }, delay, "spine_remove");
}

void CSpineAnimation::close(float delay) {
    setVisible(false);
    removeAfter(delay);
}

void CSpineAnimation::reset() {
    unscheduleUpdate();
    unschedule("spine_remove");
    m_callback = nullptr;
    m_interval = 0.f;
    m_hideBetween = false;
    m_startDelay = 0.f;
    m_elapsed = 0.f;
    m_removeOnComplete = false;
    m_removeDelay = 0.f;
    m_removing = false;
}

void CSpineAnimation::update(float dt) {
    if (m_removing) return;
    if (m_startDelay > 0.f) {
        m_elapsed += dt;
        // The delay must be exceeded, not just reached: 1.0 with steps of 0.5 starts on the third
        // update.
        if (m_elapsed > m_startDelay) {
            m_startDelay = 0.f;
            startAnimation();
            setVisible(true);
        }
        return;
    }
    if (m_animationName.empty() || !m_skeleton->isCurrentTrackComplete(m_track)) return;

    // The callback or the removal may drop the last outside reference while update still reads
    // members.
    engine::RefPtr<CSpineAnimation> keep(this);
    bool called = false;
    if (m_callback) {
        // Called through a copy, because the callback may replace or clear m_callback while it
        // runs.
        CompleteCallback cb = m_callback;
        cb(this);
        called = true;
    }
    if (m_removing) return;   // the callback closed us
    if (m_removeOnComplete) {
        removeAfter(m_removeDelay);
        return;
    }
    // With a callback set, the interval replay below is not reached.
    if (called) {
        unscheduleUpdate();
        return;
    }
    if (m_interval > 0.f) {
        if (m_hideBetween) setVisible(false);
        m_elapsed += dt;
        if (m_elapsed > m_interval) {
            startAnimation();
            setVisible(true);
        }
    }
}
