#pragma once
// The single front for all sound: background music by screen, one named
// operation per effect, the reel-rolling loop, and the two switches the
// player sets, kept in the user defaults.
#include "Classes/audio/CAudioEffects.h"

#include <string>
#include <utility>
#include <vector>

enum AUDIO_SCREEN_TYPE : int {
    AUDIO_SCREEN_NONE = 0,            // bonus games and the gamble
    AUDIO_SCREEN_LOBBY = 1,           // lobby and login
    AUDIO_SCREEN_MACHINE_FIRST = 2,
    AUDIO_SCREEN_MACHINE_SECOND = 3,
    AUDIO_SCREEN_MACHINE_THIRD = 4,
    AUDIO_SCREEN_MACHINE_FOUR = 5,
    AUDIO_SCREEN_CLASSIC_FIRST = 6,
    AUDIO_SCREEN_CLASSIC_THIRD = 7,
    AUDIO_SCREEN_SLOT_NINJA = 8,
    AUDIO_SCREEN_SLOT_EGYPT = 9,
};

class CAudioManager {
public:
    static constexpr const char* kMusicKey = "sound_music";
    static constexpr const char* kEffectKey = "sound_effect";

    static CAudioManager* sharedPtr();
    // Drops the shared one; the next sharedPtr() makes a fresh one (tests start clean).
    static void destroyInstance();

    void init();
    void setAudioScreenType(AUDIO_SCREEN_TYPE type);
    void setAudioScreenType(int type) { setAudioScreenType(static_cast<AUDIO_SCREEN_TYPE>(type)); }
    void playPreBgMusic();
    void setMusicOn(bool on);
    bool getMusicOn() const { return m_musicOn; }
    void setEffectOn(bool on);
    bool getEffectOn() const { return m_effectOn; }
    void enterBackground();
    void enterForeground();

    AUDIO_SCREEN_TYPE getAudioScreenType() const { return m_screenType; }
    AUDIO_SCREEN_TYPE getPrevAudioScreenType() const { return m_prevScreenType; }
    int getRollingEffectId() const { return m_rollingEffectId; }

    // The music file of a screen type; empty for silence and unknown types.
    static std::string musicFor(int type);
    // Every effect operation with its file (one-shots first, then the loops).
    static const std::vector<std::pair<std::string, std::string>>& effectTable();
    static const std::vector<std::string>& preloadList();

#define TM_DECLARE_EFFECT(name, path) void name();
    TM_AUDIO_EFFECTS(TM_DECLARE_EFFECT)
    TM_AUDIO_ROLLING(TM_DECLARE_EFFECT)
#undef TM_DECLARE_EFFECT
    void stopMachineRolling();
    void playClassicMachineThirdRollStop();

private:
    CAudioManager() = default;
    void playEffect(const char* path);
    void playRolling(const char* path);

    bool m_musicOn = true;
    bool m_effectOn = true;
    AUDIO_SCREEN_TYPE m_screenType = AUDIO_SCREEN_NONE;
    AUDIO_SCREEN_TYPE m_prevScreenType = AUDIO_SCREEN_NONE;
    int m_rollingEffectId = 0;
};
