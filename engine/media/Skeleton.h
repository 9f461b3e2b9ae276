#pragma once
// Skeletal animation node. Headless it keeps time per track: a cycle lasts
// the animation's duration (from the skeleton json, else the stand-in), and
// the completion listener is called at the end of every cycle, looping or
// not. Time advances with the node's per-frame update, so only while the
// node is running.
#include "engine/scene/Node.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace engine {

class SkeletonAnimation : public Node {
public:
    // trackIndex, loopCount (cycles completed so far, 1 after the first)
    using CompleteListener = std::function<void(int trackIndex, int loopCount)>;
    using StartListener = std::function<void(int trackIndex)>;

    // json: the skeleton file ("x.json"); atlas: "x.atlas" (may be empty:
    // the json's name with the extension swapped). A stem without an
    // extension takes both.
    static SkeletonAnimation* createWithFile(const std::string& json, const std::string& atlas = "",
                                             float scale = 1.f);
    static SkeletonAnimation* create(const std::string& json, const std::string& atlas = "", float scale = 1.f) {
        return createWithFile(json, atlas, scale);
    }

    const std::string& getJsonFile() const { return _json; }
    const std::string& getAtlasFile() const { return _atlas; }
    float getSkeletonScale() const { return _skeletonScale; }

    // Starts name on track from the beginning.
    void setAnimation(int trackIndex, const std::string& name, bool loop);
    // Queued after the current animation of the track (delay after its end).
    void addAnimation(int trackIndex, const std::string& name, bool loop, float delay = 0.f);
    void clearTrack(int trackIndex = 0);
    void clearTracks();
    void setTimeScale(float s) { _timeScale = s; }
    float getTimeScale() const { return _timeScale; }

    void setCompleteListener(CompleteListener l) { _onComplete = std::move(l); }
    void setStartListener(StartListener l) { _onStart = std::move(l); }

    bool hasTrack(int trackIndex = 0) const { return _tracks.count(trackIndex) != 0; }
    std::string getCurrentAnimationName(int trackIndex = 0) const;
    bool isCurrentTrackLooping(int trackIndex = 0) const;
    // A cycle of the current animation has completed (a one-shot has ended).
    bool isCurrentTrackComplete(int trackIndex = 0) const;
    // Seconds since the current animation started (a one-shot stops at its end).
    float getCurrentTrackTime(int trackIndex = 0) const;
    float getCurrentTrackDuration(int trackIndex = 0) const;
    int getCompletedLoops(int trackIndex = 0) const;

    // A node attached to a slot follows it (headless: a holder at the setup
    // position of the slot's bone, at the skeleton's origin without one; one
    // per slot).
    bool addChildToSlot(const std::string& slot, Node* child);
    Node* getSlotNode(const std::string& slot) const;
    // Slots named by the json; any slot name when the json is missing.
    bool findSlot(const std::string& slot) const;
    // The json was read and names its slots (false for the stand-in).
    bool hasSlotContent() const { return _haveSlots; }

    void onEnter() override;
    void update(float dt) override;

private:
    struct Queued {
        std::string name;
        bool loop;
        float delay;
    };
    struct Track {
        std::string name;
        bool loop = false;
        float time = 0.f;
        float duration = 1.f;
        int loops = 0;
        std::vector<Queued> queue;
    };
    void start(int trackIndex, Track& t, const std::string& name, bool loop);

    std::string _json, _atlas;
    float _skeletonScale = 1.f;
    float _timeScale = 1.f;
    bool _haveSlots = false;
    std::vector<std::string> _slots;
    std::map<std::string, Vec2> _slotPositions;
    std::map<int, Track> _tracks;
    std::map<std::string, RefPtr<Node>> _slotNodes;
    CompleteListener _onComplete;
    StartListener _onStart;
};

} // namespace engine
