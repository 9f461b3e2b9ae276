/*
 * Turns exported animation JSON into named armature definitions and plays their movements as pure
 * timekeeping. The manager's map is filled per file; Armature::create copies a definition out of
 * it, so files must be added before the armatures that need them are created. Each frame
 * Armature::update passes the elapsed time to its ArmatureAnimation, which counts cycles and
 * reports events through one callback. That callback may replay, stop or release the armature, and
 * much of the ordering here exists for that reason.
 */
#include "engine/media/Armature.h"

#include "engine/base/Log.h"
#include "engine/media/Content.h"

#include <rapidjson/document.h>

namespace engine {
namespace {

// Directories are stripped before the dot is searched, so a dot in a folder name does no harm:
// "a.b/hero.ExportJson" gives "hero".
std::string stemOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

MovementData defaultMovement() {
    MovementData m;
    m.name = "play";
    m.duration = 1.f;
    m.loop = true;
    return m;
}

} // namespace

ArmatureDataManager& ArmatureDataManager::getInstance() {
    static ArmatureDataManager* m = new ArmatureDataManager();
    return *m;
}

// Appends to out and returns whether out ends up non-empty, so callers should pass an empty
// vector. Malformed entries are skipped one by one rather than failing the whole text.
bool ArmatureDataManager::parseExportJson(const std::string& text, const std::string& file,
                                          std::vector<ArmatureData>& out) {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) return false;
    auto arms = doc.FindMember("armature_data");
    if (arms == doc.MemberEnd() || !arms->value.IsArray()) return false;
    // Movements are collected first, keyed by animation name, because armatures are matched to
    // them by equal name further down.
    std::map<std::string, std::vector<MovementData>> movements;
    auto anims = doc.FindMember("animation_data");
    if (anims != doc.MemberEnd() && anims->value.IsArray()) {
        for (auto& a : anims->value.GetArray()) {
            // Every HasMember and type test must come before the matching access, since rapidjson
            // asserts on an absent member or a wrong type.
            if (!a.IsObject() || !a.HasMember("name") || !a["name"].IsString()) continue;
            auto& list = movements[a["name"].GetString()];
            auto mov = a.FindMember("mov_data");
            if (mov == a.MemberEnd() || !mov->value.IsArray()) continue;
            for (auto& m : mov->value.GetArray()) {
                if (!m.IsObject() || !m.HasMember("name") || !m["name"].IsString()) continue;
                MovementData md;
                md.name = m["name"].GetString();
                // "dr" counts frames and "sc" is a speed factor: dr 30 with sc 0.5 gives 30 / 60 /
                // 0.5 = 1 s. A missing dr counts as 60 frames, and a missing or non-positive sc as
                // 1.
                float frames = (m.HasMember("dr") && m["dr"].IsNumber()) ? float(m["dr"].GetDouble()) : kFramesPerSecond;
                float scale = (m.HasMember("sc") && m["sc"].IsNumber() && m["sc"].GetDouble() > 0) ? float(m["sc"].GetDouble()) : 1.f;
                // The 1 s substitute keeps the duration positive, as advance() ignores a movement
                // whose duration is zero or less.
                md.duration = frames > 0 ? frames / kFramesPerSecond / scale : 1.f;
                md.loop = (m.HasMember("lp") && m["lp"].IsBool()) ? m["lp"].GetBool() : true;
                list.push_back(md);
            }
        }
    }
    for (auto& a : arms->value.GetArray()) {
        if (!a.IsObject() || !a.HasMember("name") || !a["name"].IsString()) continue;
        ArmatureData d;
        d.name = a["name"].GetString();
        d.file = file;
        d.movements = movements[d.name];
        // Covers both an armature without animation data and one whose list held no usable
        // movement, so each parsed armature has at least one.
        if (d.movements.empty()) d.movements.push_back(defaultMovement());
        out.push_back(d);
    }
    return !out.empty();
}

void ArmatureDataManager::addArmatureFileInfo(const std::string& file) {
    std::string text;
    std::vector<ArmatureData> found;
    if (!content::readText(file, text)) {
        MissingContent::getInstance().report(file, "armature");
    } else if (!parseExportJson(text, file, found)) {
        log("armature file %s: no armature_data; using a stand-in", file.c_str());
    }
    // Reached with nothing found after a failed read, a failed parse or a file whose entries were
    // all skipped.
    if (found.empty()) {
        ArmatureData d;
        d.name = stemOf(file);
        d.file = file;
        d.movements.push_back(defaultMovement());
        found.push_back(d);
    }
    // A name already registered is overwritten and now belongs to this file, so removing the
    // earlier file later leaves it in place.
    for (auto& d : found) _armatures[d.name] = d;
}

void ArmatureDataManager::removeArmatureFileInfo(const std::string& file) {
    for (auto it = _armatures.begin(); it != _armatures.end();) {
        if (it->second.file == file)
            it = _armatures.erase(it);
        else
            ++it;
    }
}

// The pointer refers into the map and dies when the entry is removed or the manager is cleared;
// copy the data to keep it.
const ArmatureData* ArmatureDataManager::getArmatureData(const std::string& name) const {
    auto it = _armatures.find(name);
    return it == _armatures.end() ? nullptr : &it->second;
}

std::vector<std::string> ArmatureDataManager::getArmatureNames() const {
    std::vector<std::string> v;
    for (auto& kv : _armatures) v.push_back(kv.first);
    return v;
}

// ---- ArmatureAnimation -----------------------------------------------------

int ArmatureAnimation::getMovementCount() const { return int(_owner->getArmatureData().movements.size()); }

// An unknown name leaves the current movement running untouched. The unnamed second parameter has
// no effect.
void ArmatureAnimation::play(const std::string& movement, int, int loop) {
    const auto& movs = _owner->getArmatureData().movements;
    const MovementData* m = nullptr;
    for (auto& md : movs)
        if (md.name == movement) m = &md;
    if (!m) {
        log("armature %s: no movement \"%s\"", _owner->getArmatureName().c_str(), movement.c_str());
        return;
    }
    _movement = m->name;
    _duration = m->duration;
    // A negative loop takes the movement's own setting, 0 plays once, and a positive value loops.
    _loop = loop < 0 ? m->loop : loop > 0;
    _time = 0.f;
    _cycles = 0;
    _playing = true;
    _paused = false;
    _complete = false;
    // Sent last, so a callback that queries the animation or starts another movement finds the new
    // state complete.
    send(MovementEventType::START);
}

void ArmatureAnimation::playWithIndex(int index, int durationTo, int loop) {
    const auto& movs = _owner->getArmatureData().movements;
    if (index < 0 || size_t(index) >= movs.size()) {
        log("armature %s: no movement %d", _owner->getArmatureName().c_str(), index);
        return;
    }
    play(movs[size_t(index)].name, durationTo, loop);
}

// Sends no event and keeps the time and movement name, so both can still be read afterwards.
void ArmatureAnimation::stop() { _playing = false; }

// Works on copies because the callback may install another callback or call play(), which would
// otherwise destroy the running function or change the id it was handed.
void ArmatureAnimation::send(MovementEventType t) {
    if (!_callback) return;
    MovementCallback cb = _callback;
    std::string id = _movement;
    cb(_owner, t, id);
}

void ArmatureAnimation::advance(float dt) {
    if (!_playing || _paused || _duration <= 0.f) return;
    _time += dt * _speed;
    // Time is not wrapped on looping; the threshold moves up instead. With a 1 s loop, a 2.5 s
    // step reports cycles at 1 s and 2 s and then waits for 3 s. The _playing test ends the loop
    // when a callback stops the animation.
    while (_playing && _time >= _duration * float(_cycles + 1)) {
        ++_cycles;
        int cycles = _cycles;
        std::string movement = _movement;
        if (!_loop) {
            // The final state is set before the event, and nothing is touched after it, so a
            // callback may start a new movement at once.
            _playing = false;
            _complete = true;
            _time = _duration;
            send(MovementEventType::COMPLETE);
            return;
        }
        send(MovementEventType::LOOP_COMPLETE);
        // play() resets _cycles to 0 while the saved count is at least 1, so even a replay of the
        // same movement is noticed.
        if (_movement != movement || _cycles != cycles) return;   // replayed from the callback
    }
}

// ---- Armature ----------------------------------------------------------------

Armature::Armature() : _animation(new ArmatureAnimation(this)) { setAnchorPoint(Vec2(0.5f, 0.5f)); }

// The animation holds a plain pointer back to its owner, so it must not be used after the armature
// is gone.
Armature::~Armature() { delete _animation; }

Armature* Armature::create(const std::string& name) {
    auto* a = new Armature();
    a->autorelease();
    a->setName(name);
    if (const ArmatureData* d = ArmatureDataManager::getInstance().getArmatureData(name)) {
        a->_data = *d;
    } else {
        // The "armature:" prefix keeps this entry apart from file paths in the shared set of
        // reported names.
        MissingContent::getInstance().report("armature:" + name, "armature definition");
        a->_data.name = name;
        a->_data.movements.push_back(defaultMovement());
    }
    return a;
}

void Armature::onEnter() {
    Node::onEnter();
    // advance() is reached only through update(), so without this request no movement would
    // progress.
    scheduleUpdate();
}

void Armature::update(float dt) {
    // A movement callback may drop the last outside reference; this one keeps the armature and its
    // animation alive until advance() returns.
    RefPtr<Armature> keep(this);
    _animation->advance(dt);
}

} // namespace engine
