/*
 * Keeps a model of which music and effects are playing, next to a chronological list of the calls
 * made. Playback calls change the model and append an event, even when they had nothing to act on,
 * so the two can differ: the model shows the present, the events show the history. Missing files
 * are reported but treated like present ones.
 */
#include "engine/media/AudioEngine.h"

#include "engine/media/Content.h"

namespace engine {

AudioEngine& AudioEngine::getInstance() {
    static AudioEngine* a = new AudioEngine();
    return *a;
}

void AudioEngine::checkFile(const std::string& path) {
    if (!content::exists(path)) MissingContent::getInstance().report(path, "sound");
}

// Runs after each new effect is added, so the 65th one-shot pushes out the first. Looping effects
// are neither counted nor dropped, and no event records the removal.
void AudioEngine::dropOldOneShots() {
    size_t oneShots = 0;
    for (auto& e : _effects)
        if (!e.second.loop) ++oneShots;
    // Ids grow, so the map's first one-shots are the oldest.
    for (auto it = _effects.begin(); it != _effects.end() && oneShots > kMaxOneShots;) {
        if (!it->second.loop) {
            it = _effects.erase(it);
            --oneShots;
        } else {
            ++it;
        }
    }
}

void AudioEngine::preloadBackgroundMusic(const std::string& path) {
    checkFile(path);
    _events.push_back({EventKind::PreloadMusic, path, 0, false});
}

// Replaces a playing track directly, without a StopMusic event for the old one.
void AudioEngine::playBackgroundMusic(const std::string& path, bool loop) {
    checkFile(path);
    _music = path;
    _musicPlaying = true;
    _musicPaused = false;
    _musicLoop = loop;
    _musicReleased = false;
    _events.push_back({EventKind::PlayMusic, path, 0, loop});
}

void AudioEngine::stopBackgroundMusic(bool releaseData) {
    // Must precede the clear below, as the event needs the name of the track being stopped.
    _events.push_back({EventKind::StopMusic, _music, 0, releaseData});
    _music.clear();
    _musicPlaying = false;
    _musicPaused = false;
    _musicReleased = releaseData;
}

// The call is recorded even with no music playing, but the flag changes only for playing music, so
// a later track never inherits a pause.
void AudioEngine::pauseBackgroundMusic() {
    _events.push_back({EventKind::PauseMusic, _music, 0, false});
    if (_musicPlaying) _musicPaused = true;
}

void AudioEngine::resumeBackgroundMusic() {
    _events.push_back({EventKind::ResumeMusic, _music, 0, false});
    if (_musicPlaying) _musicPaused = false;
}

unsigned AudioEngine::playEffect(const std::string& path, bool loop) {
    checkFile(path);
    unsigned id = _nextId++;
    // The new effect has the highest id, so the trimming that follows reaches it last and the
    // returned id is valid.
    _effects[id] = Effect{id, path, loop, false};
    dropOldOneShots();
    _events.push_back({EventKind::PlayEffect, path, id, loop});
    return id;
}

// An unknown or already dropped id is still recorded, with an empty path. The path is read before
// the erase, which invalidates the iterator.
void AudioEngine::stopEffect(unsigned id) {
    auto it = _effects.find(id);
    _events.push_back({EventKind::StopEffect, it == _effects.end() ? std::string() : it->second.path, id, false});
    if (it != _effects.end()) _effects.erase(it);
}

// A paused effect stays in the map, so isEffectPlaying() still returns true for it.
void AudioEngine::pauseEffect(unsigned id) {
    auto it = _effects.find(id);
    if (it != _effects.end()) it->second.paused = true;
    _events.push_back({EventKind::PauseEffect, it == _effects.end() ? std::string() : it->second.path, id, false});
}

void AudioEngine::resumeEffect(unsigned id) {
    auto it = _effects.find(id);
    if (it != _effects.end()) it->second.paused = false;
    _events.push_back({EventKind::ResumeEffect, it == _effects.end() ? std::string() : it->second.path, id, false});
}

// Adds a single event however many effects were playing, and leaves the id counter alone.
void AudioEngine::stopAllEffects() {
    _effects.clear();
    _events.push_back({EventKind::StopAllEffects, std::string(), 0, false});
}

void AudioEngine::preloadEffect(const std::string& path) {
    checkFile(path);
    _preloaded.insert(path);
    _events.push_back({EventKind::PreloadEffect, path, 0, false});
}

void AudioEngine::unloadEffect(const std::string& path) {
    _preloaded.erase(path);
    // Unloading a sound stops its instances.
    for (auto it = _effects.begin(); it != _effects.end();) {
        if (it->second.path == path)
            it = _effects.erase(it);
        else
            ++it;
    }
    // The instances removed above get no StopEffect events of their own; this event stands for
    // them.
    _events.push_back({EventKind::UnloadEffect, path, 0, false});
}

std::vector<AudioEngine::Effect> AudioEngine::playingEffects() const {
    std::vector<Effect> v;
    for (auto& e : _effects) v.push_back(e.second);
    return v;
}

// Reads the event list, so it includes effects already stopped and forgets those from before
// clearRecord().
std::vector<std::string> AudioEngine::playedEffects() const {
    std::vector<std::string> v;
    for (auto& e : _events)
        if (e.kind == EventKind::PlayEffect) v.push_back(e.path);
    return v;
}

// Restores every field's default, including volumes of 1 and a next id of 1, so ids obtained
// earlier must not be used afterwards.
void AudioEngine::reset() {
    *this = AudioEngine();
}

} // namespace engine
