/*
 * Answers how long one cycle of an animation lasts. A pinned value wins, then an earlier result,
 * then the longest key time found in the json, and finally the default. File texts and results are
 * cached until clear, so a file changed on disk is not read again before that.
 */
#include "engine/media/SkeletonData.h"

#include "engine/base/Log.h"
#include "engine/media/Content.h"

#include <rapidjson/document.h>

#include <algorithm>

namespace engine {
namespace {

// Walks the whole subtree and raises best to the largest numeric "time" at any depth: keys at 0,
// 0.4 and 1.2 give 1.2. The caller must set the starting value.
void maxTime(const rapidjson::Value& v, float& best) {
    if (v.IsObject()) {
        for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
            if (std::string(it->name.GetString()) == "time" && it->value.IsNumber())
                best = std::max(best, float(it->value.GetDouble()));
            else
                maxTime(it->value, best);
        }
    } else if (v.IsArray()) {
        for (auto& e : v.GetArray()) maxTime(e, best);
    }
}

} // namespace

float readSkeletonAnimationDuration(const std::string& jsonText, const std::string& animation) {
    rapidjson::Document doc;
    doc.Parse(jsonText.c_str(), jsonText.size());
    if (doc.HasParseError() || !doc.IsObject()) return -1.f;
    auto anims = doc.FindMember("animations");
    if (anims == doc.MemberEnd() || !anims->value.IsObject()) return -1.f;
    auto a = anims->value.FindMember(animation.c_str());
    if (a == anims->value.MemberEnd()) return -1.f;
    // An animation without key times returns 0, not the negative value for a missing one; duration
    // replaces both with the default.
    float best = 0.f;
    maxTime(a->value, best);
    return best;
}

SkeletonDurations& SkeletonDurations::getInstance() {
    static SkeletonDurations* d = new SkeletonDurations();
    return *d;
}

void SkeletonDurations::setDuration(const std::string& jsonFile, const std::string& animation, float seconds) {
    _pinned[{jsonFile, animation}] = seconds;
}

void SkeletonDurations::clear() {
    _pinned.clear();
    _read.clear();
    _texts.clear();
    _default = kDefaultDuration;
}

float SkeletonDurations::duration(const std::string& jsonFile, const std::string& animation) {
    // The exact pin is tried before the one for the whole file. Pins are returned unchecked, so a
    // pinned 0 gives a track that never completes.
    auto p = _pinned.find({jsonFile, animation});
    if (p != _pinned.end()) return p->second;
    p = _pinned.find({jsonFile, std::string()});
    if (p != _pinned.end()) return p->second;

    auto r = _read.find({jsonFile, animation});
    if (r != _read.end()) return r->second;

    auto t = _texts.find(jsonFile);
    if (t == _texts.end()) {
        std::string text;
        if (!content::readText(jsonFile, text)) {
            MissingContent::getInstance().report(jsonFile, "skeleton");
            text.clear();
        }
        // A failed read is stored as empty text, so the file is looked for and reported only once.
        t = _texts.emplace(jsonFile, std::move(text)).first;
    }
    if (t->second.empty()) return _default;
    float d = readSkeletonAnimationDuration(t->second, animation);
    if (d <= 0.f) {
        // A zero-length or unknown animation would complete every frame.
        log("skeleton %s: no timeline for animation \"%s\"; using %.2f s", jsonFile.c_str(), animation.c_str(),
            double(_default));
        d = _default;
    }
    // The fallback is stored too, so the log line appears once per animation.
    _read[{jsonFile, animation}] = d;
    return d;
}

} // namespace engine
