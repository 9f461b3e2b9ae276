/*
 * Plays skeletal animations as timekeeping only and gives slots a place to attach nodes. Creation
 * reads the bones' setup pose and the slot names from the json; start takes each animation's
 * duration from SkeletonDurations. From then on update advances every track, reports finished
 * cycles and moves on to queued animations. Listeners run in the middle of this and may change the
 * tracks, so update looks a track up again after each completion call.
 */
#include "engine/media/Skeleton.h"

#include "engine/media/Content.h"
#include "engine/media/SkeletonData.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string swapExtension(const std::string& path, const std::string& ext) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder name: "a.b/hero" becomes "a.b/hero.json",
    // not "a.json".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
    return path.substr(0, dot) + ext;
}

} // namespace

SkeletonAnimation* SkeletonAnimation::createWithFile(const std::string& json, const std::string& atlas, float scale) {
    auto* s = new SkeletonAnimation();
    s->autorelease();
    s->_json = endsWith(json, ".json") ? json : swapExtension(json, ".json");
    s->_atlas = atlas.empty() ? swapExtension(s->_json, ".atlas") : atlas;
    s->_skeletonScale = scale;
    s->setScale(scale);
    // A missing atlas is only reported; creation goes on, as it does for a missing json.
    if (!content::exists(s->_atlas)) MissingContent::getInstance().report(s->_atlas, "skeleton atlas");
    std::string text;
    if (content::readText(s->_json, text)) {
        rapidjson::Document doc;
        doc.Parse(text.c_str(), text.size());
        if (!doc.HasParseError() && doc.IsObject()) {
            // Setup pose of the bones (parents come first in the file), so a
            // node attached to a slot sits where the slot's bone is.
            std::map<std::string, AffineTransform> bones;
            auto boneList = doc.FindMember("bones");
            if (boneList != doc.MemberEnd() && boneList->value.IsArray()) {
                for (auto& b : boneList->value.GetArray()) {
                    if (!b.IsObject() || !b.HasMember("name") || !b["name"].IsString()) continue;
                    // An absent or non-numeric field falls back to the given default, so a bone
                    // that has only a name gets the identity transform.
                    auto num = [&b](const char* key, float def) {
                        auto m = b.FindMember(key);
                        return m != b.MemberEnd() && m->value.IsNumber() ? m->value.GetFloat() : def;
                    };
                    const float rad = num("rotation", 0.f) * 3.14159265358979f / 180.f;
                    const float sx = num("scaleX", 1.f), sy = num("scaleY", 1.f);
                    AffineTransform local;
                    // (a, b) is the bone's x axis and (c, d) its y axis, each turned by the
                    // rotation and stretched by its own scale. With rotation 90, scaleX 2 and
                    // scaleY 1 they come out near (0, 2) and (-1, 0).
                    local.a = std::cos(rad) * sx;
                    local.b = std::sin(rad) * sx;
                    local.c = -std::sin(rad) * sy;
                    local.d = std::cos(rad) * sy;
                    local.tx = num("x", 0.f);
                    local.ty = num("y", 0.f);
                    AffineTransform world = local;
                    auto parent = b.FindMember("parent");
                    if (parent != b.MemberEnd() && parent->value.IsString()) {
                        auto p = bones.find(parent->value.GetString());
                        // The parent's world transform must already be in the map, which is why
                        // file order matters. A bone whose parent is not found is treated as a
                        // root.
                        if (p != bones.end()) world = p->second.concat(local);
                    }
                    bones[b["name"].GetString()] = world;
                }
            }
            auto slots = doc.FindMember("slots");
            if (slots != doc.MemberEnd() && slots->value.IsArray()) {
                // Set even for an empty array, in which case findSlot refuses every name.
                s->_haveSlots = true;
                for (auto& v : slots->value.GetArray()) {
                    if (!v.IsObject() || !v.HasMember("name") || !v["name"].IsString()) continue;
                    const std::string name = v["name"].GetString();
                    s->_slots.push_back(name);
                    auto bone = v.FindMember("bone");
                    if (bone != v.MemberEnd() && bone->value.IsString()) {
                        auto b = bones.find(bone->value.GetString());
                        // A slot whose bone is unknown still counts as a slot but gets no
                        // position, so its holder stays where Node::create puts it.
                        if (b != bones.end()) s->_slotPositions[name] = Vec2(b->second.tx, b->second.ty);
                    }
                }
            }
        }
    } else {
        MissingContent::getInstance().report(s->_json, "skeleton");
    }
    return s;
}

void SkeletonAnimation::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

// Resets the track's playback state but leaves its queue alone, so queued animations survive a
// move to the next one. The listener is called last, when the getters already show the new
// animation. It may clear the track, so callers must not use t afterwards.
void SkeletonAnimation::start(int trackIndex, Track& t, const std::string& name, bool loop) {
    t.name = name;
    t.loop = loop;
    t.time = 0.f;
    t.loops = 0;
    t.duration = SkeletonDurations::getInstance().duration(_json, name);
    if (_onStart) {
        // The listener could release this node or replace _onStart while running; the extra
        // reference and the copy keep both alive until it returns.
        RefPtr<SkeletonAnimation> keep(this);
        StartListener cb = _onStart;
        cb(trackIndex);
    }
}

void SkeletonAnimation::setAnimation(int trackIndex, const std::string& name, bool loop) {
    Track& t = _tracks[trackIndex];
    // Replaces everything pending on the track, whereas addAnimation only appends.
    t.queue.clear();
    start(trackIndex, t, name, loop);
}

void SkeletonAnimation::addAnimation(int trackIndex, const std::string& name, bool loop, float delay) {
    auto it = _tracks.find(trackIndex);
    // With no track there is nothing to wait for, so the animation starts at once and the delay is
    // ignored.
    if (it == _tracks.end()) {
        setAnimation(trackIndex, name, loop);
        return;
    }
    it->second.queue.push_back({name, loop, std::max(0.f, delay)});
}

void SkeletonAnimation::clearTrack(int trackIndex) { _tracks.erase(trackIndex); }
void SkeletonAnimation::clearTracks() { _tracks.clear(); }

std::string SkeletonAnimation::getCurrentAnimationName(int trackIndex) const {
    auto it = _tracks.find(trackIndex);
    return it == _tracks.end() ? std::string() : it->second.name;
}

bool SkeletonAnimation::isCurrentTrackLooping(int trackIndex) const {
    auto it = _tracks.find(trackIndex);
    return it != _tracks.end() && it->second.loop;
}

bool SkeletonAnimation::isCurrentTrackComplete(int trackIndex) const {
    auto it = _tracks.find(trackIndex);
    // For a looping track this stays true from the first finished cycle until another animation
    // starts.
    return it != _tracks.end() && it->second.loops > 0;
}

float SkeletonAnimation::getCurrentTrackTime(int trackIndex) const {
    auto it = _tracks.find(trackIndex);
    return it == _tracks.end() ? 0.f : it->second.time;
}

float SkeletonAnimation::getCurrentTrackDuration(int trackIndex) const {
    auto it = _tracks.find(trackIndex);
    return it == _tracks.end() ? 0.f : it->second.duration;
}

int SkeletonAnimation::getCompletedLoops(int trackIndex) const {
    auto it = _tracks.find(trackIndex);
    return it == _tracks.end() ? 0 : it->second.loops;
}

void SkeletonAnimation::update(float dt) {
    RefPtr<SkeletonAnimation> keep(this);
    // Listeners may add or erase tracks, which could invalidate a running map iterator, so the
    // loop walks a copy of the indexes. Erased tracks are skipped, and tracks added meanwhile
    // first advance on the next update.
    std::vector<int> indexes;
    for (auto& kv : _tracks) indexes.push_back(kv.first);
    for (int index : indexes) {
        auto it = _tracks.find(index);
        if (it == _tracks.end()) continue;
        Track* t = &it->second;
        if (!t->loop && t->loops > 0) {
            // A finished one-shot: the next queued animation after its delay.
            if (t->queue.empty()) continue;
            t->time += dt * _timeScale;
            Queued& q = t->queue.front();
            // Time was set to the duration when the one-shot ended, so it now counts the delay:
            // with duration 1 and delay 0.5 the next animation starts at 1.5. Any overshoot is
            // dropped, because start sets time to 0.
            if (t->time >= t->duration + q.delay) {
                // q refers into the vector, so it has to be copied before the erase.
                Queued next = q;
                t->queue.erase(t->queue.begin());
                start(index, *t, next.name, next.loop);
            }
            continue;
        }
        t->time += dt * _timeScale;
        // One completion per cycle end; a long frame may end several.
        int guard = 0;
        // Time is not wrapped, so cycle ends are multiples of the duration. With duration 0.5,
        // time 1.2 and no loops yet, the ends at 0.5 and 1.0 give two calls, and 1.5 is not
        // reached. A duration of 0 completes nothing. At most 1000 ends are handled per update; a
        // looping track catches up on later ones.
        while (t->duration > 0.f && t->time >= t->duration * float(t->loops + 1) && guard++ < 1000) {
            ++t->loops;
            std::string name = t->name;
            int loops = t->loops;
            bool loop = t->loop;
            // Done before the listener runs, so it sees the time exactly at the end.
            if (!loop) t->time = t->duration;
            if (_onComplete) {
                CompleteListener cb = _onComplete;
                cb(index, loops);
            }
            // The listener may have erased this track, leaving t dangling. A restart under the
            // same name is caught below as well, since start puts loops back to 0 while the saved
            // count is at least 1.
            it = _tracks.find(index);
            if (it == _tracks.end()) break;
            t = &it->second;
            // The listener may have started another animation.
            if (t->name != name || t->loops != loops) break;
            if (!loop) break;
        }
    }
}

bool SkeletonAnimation::findSlot(const std::string& slot) const {
    if (!_haveSlots) return true;
    return std::find(_slots.begin(), _slots.end(), slot) != _slots.end();
}

bool SkeletonAnimation::addChildToSlot(const std::string& slot, Node* child) {
    if (!child || !findSlot(slot)) return false;
    auto it = _slotNodes.find(slot);
    if (it == _slotNodes.end()) {
        // The first child for a slot creates the holder, and later children share it. Its position
        // is set only here, from the setup pose, so playing an animation does not move it.
        Node* holder = Node::create();
        holder->setName(slot);
        auto pos = _slotPositions.find(slot);
        if (pos != _slotPositions.end()) holder->setPosition(pos->second);
        addChild(holder);
        it = _slotNodes.emplace(slot, RefPtr<Node>(holder)).first;
    }
    it->second->addChild(child);
    return true;
}

Node* SkeletonAnimation::getSlotNode(const std::string& slot) const {
    auto it = _slotNodes.find(slot);
    return it == _slotNodes.end() ? nullptr : it->second.get();
}

} // namespace engine
