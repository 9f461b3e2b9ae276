#pragma once
// Headless audio engine: nothing is heard, everything is recorded so tests
// can assert what is playing. A sound whose file is missing plays silently
// like any other (and is logged once).
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine {

class AudioEngine {
public:
    static constexpr size_t kMaxOneShots = 64;
    struct Effect {
        unsigned id = 0;
        std::string path;
        bool loop = false;
        bool paused = false;
    };
    enum class EventKind {
        PlayMusic, StopMusic, PauseMusic, ResumeMusic, PlayEffect, StopEffect, StopAllEffects,
        PauseEffect, ResumeEffect, PreloadEffect, UnloadEffect, PreloadMusic
    };
    struct Event {
        EventKind kind;
        std::string path;   // empty where the call has none
        unsigned id = 0;    // effect id, where there is one
        bool flag = false;  // loop for plays, release for a music stop
    };

    static AudioEngine& getInstance();

    // Music
    void preloadBackgroundMusic(const std::string& path);
    void playBackgroundMusic(const std::string& path, bool loop = true);
    void stopBackgroundMusic(bool releaseData = false);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    bool isBackgroundMusicPlaying() const { return _musicPlaying && !_musicPaused; }
    void setBackgroundMusicVolume(float v) { _musicVolume = v; }
    float getBackgroundMusicVolume() const { return _musicVolume; }

    // Effects; ids start at 1 and are never reused.
    unsigned playEffect(const std::string& path, bool loop = false);
    void stopEffect(unsigned id);
    void pauseEffect(unsigned id);
    void resumeEffect(unsigned id);
    void stopAllEffects();
    void preloadEffect(const std::string& path);
    void unloadEffect(const std::string& path);
    void setEffectsVolume(float v) { _effectsVolume = v; }
    float getEffectsVolume() const { return _effectsVolume; }

    // Record
    const std::string& currentMusic() const { return _music; }   // empty when stopped
    bool isMusicLooping() const { return _musicLoop; }
    bool isMusicPaused() const { return _musicPlaying && _musicPaused; }
    bool wasMusicReleased() const { return _musicReleased; }
    // Effects still sounding: every effect until it is stopped (headless
    // sounds have no length); only the newest kMaxOneShots one-shots are held.
    std::vector<Effect> playingEffects() const;
    bool isEffectPlaying(unsigned id) const { return _effects.count(id) != 0; }
    bool isEffectPreloaded(const std::string& path) const { return _preloaded.count(path) != 0; }
    const std::set<std::string>& preloadedEffects() const { return _preloaded; }
    const std::vector<Event>& events() const { return _events; }
    // Paths of every effect play, in order.
    std::vector<std::string> playedEffects() const;
    void clearRecord() { _events.clear(); }
    void reset();

private:
    void checkFile(const std::string& path);
    void dropOldOneShots();

    std::string _music;
    bool _musicPlaying = false;
    bool _musicPaused = false;
    bool _musicLoop = false;
    bool _musicReleased = false;
    float _musicVolume = 1.f;
    float _effectsVolume = 1.f;
    unsigned _nextId = 1;
    std::map<unsigned, Effect> _effects;
    std::set<std::string> _preloaded;
    std::vector<Event> _events;
};

} // namespace engine
