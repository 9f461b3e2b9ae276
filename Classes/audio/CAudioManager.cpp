/*
 * Keeps the current screen type, the previous one and two on/off switches, and drives the shared
 * AudioEngine from them. init() reads the switches from the user defaults and preloads effects;
 * the setters write them back at once. Screen changes are remembered even while music is off,
 * which lets setMusicOn() start the track of the current screen. The named effect operations are
 * generated from macro lists and pass through playEffect() or playRolling(), where the effect
 * switch is checked.
 */
#include "Classes/audio/CAudioManager.h"

#include "engine/base/UserDefault.h"
#include "engine/media/AudioEngine.h"

namespace {
engine::AudioEngine& audio() { return engine::AudioEngine::getInstance(); }
} // namespace

namespace {
CAudioManager* s_sharedCAudioManager = nullptr;
}  // namespace

CAudioManager* CAudioManager::sharedPtr() {
    if (!s_sharedCAudioManager) s_sharedCAudioManager = new CAudioManager();
    return s_sharedCAudioManager;
}

void CAudioManager::destroyInstance() {
    if (!s_sharedCAudioManager) return;
    delete s_sharedCAudioManager;
    s_sharedCAudioManager = nullptr;
}

const std::vector<std::string>& CAudioManager::preloadList() {
    static const std::vector<std::string> list = {
        "sounds/effect/Kestrune_level_up_01.mp3", "sounds/effect/Kestrune_get_chips_01.mp3",
        "sounds/effect/Kestrune_Bigwin_01.wav",   "sounds/effect/Kestrune_Hugewin_01.wav",
        "sounds/effect/Kestrune_Megawin_01.wav",  "sounds/effect/bonus.mp3",
    };
    return list;
}

const std::vector<std::pair<std::string, std::string>>& CAudioManager::effectTable() {
// #name turns the operation's name into text, so the table rows and the member functions come from
// the same lists and cannot drift apart.
#define TM_EFFECT_ROW(name, path) {#name, path},
    static const std::vector<std::pair<std::string, std::string>> table = {
        TM_AUDIO_EFFECTS(TM_EFFECT_ROW) TM_AUDIO_ROLLING(TM_EFFECT_ROW)};
#undef TM_EFFECT_ROW
    return table;
}

std::string CAudioManager::musicFor(int type) {
    switch (type) {
    case AUDIO_SCREEN_LOBBY: return "sounds/music/lobby.mp3";
    case AUDIO_SCREEN_MACHINE_FIRST: return "sounds/music/machine_first.mp3";
    case AUDIO_SCREEN_MACHINE_SECOND: return "machine_second/res/sounds/music/machine_second.mp3";
    case AUDIO_SCREEN_MACHINE_THIRD: return std::string("machine_third") + "/res/sounds/music/machine_third.mp3";
    case AUDIO_SCREEN_MACHINE_FOUR: return std::string("machine_four") + "/res/sound/machine_four.mp3";
    case AUDIO_SCREEN_CLASSIC_FIRST: return "classic_first/res/sounds/bgm.mp3";
    case AUDIO_SCREEN_CLASSIC_THIRD: return "classic_third/res/sounds/bgm.mp3";
    case AUDIO_SCREEN_SLOT_NINJA: return "slot_ninja/res/sound/bgm.mp3";
    case AUDIO_SCREEN_SLOT_EGYPT: return "slot_egypt/res/sound/bgm.mp3";
    default: return "";
    }
}

void CAudioManager::init() {
    auto& ud = engine::UserDefault::getInstance();
    // A switch that was never saved reads as on.
    m_musicOn = ud.getBoolForKey(kMusicKey, true);
    m_effectOn = ud.getBoolForKey(kEffectKey, true);
    for (const auto& path : preloadList()) audio().preloadEffect(path);
}

void CAudioManager::setAudioScreenType(AUDIO_SCREEN_TYPE type) {
    if (type == m_screenType) {
        // Asking again for the screen already set never moves the remembered
        // previous type; it only brings the music back if it should play.
        std::string music = musicFor(type);
        // Paused music is left for enterForeground() to resume; starting it here could bring sound
        // back while the game is in the background.
        if (m_musicOn && !music.empty() && !audio().isBackgroundMusicPlaying() && !audio().isMusicPaused())
            audio().playBackgroundMusic(music, true);
        return;
    }
    // Just one step of history is kept. Going from screen 2 to 0 makes (previous, current) = (2,
    // 0); playPreBgMusic() then gives (0, 2), and calling it a second time goes back to 0.
    m_prevScreenType = m_screenType;
    m_screenType = type;
    // A type outside 0 to 9 is remembered but leaves the playing track alone. A screen added after
    // AUDIO_SCREEN_SLOT_EGYPT needs this bound moved and a path in musicFor().
    if (type < AUDIO_SCREEN_NONE || type > AUDIO_SCREEN_SLOT_EGYPT) return;
    audio().stopBackgroundMusic(true);
    if (type == AUDIO_SCREEN_NONE || !m_musicOn) return;
    // Types 1 to 9 each have a path in musicFor(), so it is not empty here.
    audio().playBackgroundMusic(musicFor(type), true);
}

void CAudioManager::playPreBgMusic() {
    // The type comes back whatever the switch says, so switching music on
    // later plays the right screen.
    setAudioScreenType(m_prevScreenType);
}

void CAudioManager::setMusicOn(bool on) {
    m_musicOn = on;
    if (!on) {
        audio().stopBackgroundMusic(false);
    } else {
        // Silent screens give an empty path, so switching music on starts nothing there.
        std::string music = musicFor(m_screenType);
        if (!music.empty() && !audio().isBackgroundMusicPlaying()) audio().playBackgroundMusic(music, true);
    }
    auto& ud = engine::UserDefault::getInstance();
    ud.setBoolForKey(kMusicKey, on);
    ud.flush();
}

void CAudioManager::setEffectOn(bool on) {
    m_effectOn = on;
    if (!on) {
        audio().stopAllEffects();
        // The rolling loop ended with the other effects; a kept id would make stopMachineRolling()
        // stop a handle no longer in use.
        m_rollingEffectId = 0;
    }
    auto& ud = engine::UserDefault::getInstance();
    ud.setBoolForKey(kEffectKey, on);
    ud.flush();
}

void CAudioManager::enterBackground() {
    audio().pauseBackgroundMusic();
}

void CAudioManager::enterForeground() {
    if (m_musicOn) audio().resumeBackgroundMusic();
}

void CAudioManager::playEffect(const char* path) {
    if (m_effectOn) audio().playEffect(path, false);
}

void CAudioManager::playRolling(const char* path) {
    if (!m_effectOn) return;
    // There is room for one id, so an earlier loop has to stop before its id is overwritten;
    // afterwards it could not be stopped by id.
    stopMachineRolling();
    m_rollingEffectId = static_cast<int>(audio().playEffect(path, true));
}

void CAudioManager::stopMachineRolling() {
    // 0 means no loop is running, so a repeated stop does nothing.
    if (m_rollingEffectId == 0) return;
    audio().stopEffect(static_cast<unsigned>(m_rollingEffectId));
    m_rollingEffectId = 0;
}

void CAudioManager::playClassicMachineThirdRollStop() {}

#define TM_DEFINE_EFFECT(name, path) \
    void CAudioManager::name() { playEffect(path); }
TM_AUDIO_EFFECTS(TM_DEFINE_EFFECT)
#undef TM_DEFINE_EFFECT
#define TM_DEFINE_ROLLING(name, path) \
    void CAudioManager::name() { playRolling(path); }
TM_AUDIO_ROLLING(TM_DEFINE_ROLLING)
#undef TM_DEFINE_ROLLING
