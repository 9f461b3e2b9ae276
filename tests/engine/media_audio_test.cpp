// The audio stand-in records what plays so windows' sound logic can be checked.
#include "engine/base/Log.h"
#include "engine/media/AudioEngine.h"

#include <gtest/gtest.h>

using namespace engine;

// The engine is one shared instance and this test compares its whole event log, so nothing may
// have been played or recorded before it starts.
TEST(MediaAudio, BackgroundMusicLifecycle) {
    auto& a = AudioEngine::getInstance();
    EXPECT_FALSE(a.isBackgroundMusicPlaying());
    a.playBackgroundMusic("sounds/music/lobby.mp3");
    EXPECT_TRUE(a.isBackgroundMusicPlaying());
    EXPECT_TRUE(a.isMusicLooping());
    EXPECT_EQ(a.currentMusic(), "sounds/music/lobby.mp3");

    a.pauseBackgroundMusic();
    EXPECT_FALSE(a.isBackgroundMusicPlaying());
    EXPECT_TRUE(a.isMusicPaused());
    a.resumeBackgroundMusic();
    EXPECT_TRUE(a.isBackgroundMusicPlaying());

    // A new track replaces the old one and is not paused.
    a.pauseBackgroundMusic();
    // The second argument turns looping off; without it, as in the first call, music loops.
    a.playBackgroundMusic("sounds/music/machine1.mp3", false);
    EXPECT_TRUE(a.isBackgroundMusicPlaying());
    EXPECT_FALSE(a.isMusicLooping());

    // The argument asks for the music to be released as well. It comes back both in
    // wasMusicReleased and as the flag of the stop event.
    a.stopBackgroundMusic(true);
    EXPECT_FALSE(a.isBackgroundMusicPlaying());
    EXPECT_FALSE(a.isMusicPaused());
    EXPECT_TRUE(a.wasMusicReleased());
    EXPECT_EQ(a.currentMusic(), "");
    // Resuming after a stop does not bring the music back.
    a.resumeBackgroundMusic();
    EXPECT_FALSE(a.isBackgroundMusicPlaying());

    using K = AudioEngine::EventKind;
    std::vector<K> kinds;
    // The log holds requests, not effects: the last resume is recorded although it changed
    // nothing. The stop is the sixth entry, hence index 5 below.
    for (auto& e : a.events()) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, (std::vector<K>{K::PlayMusic, K::PauseMusic, K::ResumeMusic, K::PauseMusic, K::PlayMusic,
                                     K::StopMusic, K::ResumeMusic}));
    EXPECT_TRUE(a.events()[5].flag);  // released
}

TEST(MediaAudio, EffectsHaveDistinctIdsAndStopIndividually) {
    auto& a = AudioEngine::getInstance();
    unsigned spin = a.playEffect("sounds/effect/spin.wav", true);
    unsigned click = a.playEffect("sounds/effect/click.wav");
    unsigned again = a.playEffect("sounds/effect/click.wav");
    // Zero is not handed out as an id, so callers can use it for "no effect".
    EXPECT_NE(spin, 0u);
    EXPECT_NE(spin, click);
    EXPECT_NE(click, again);
    EXPECT_EQ(a.playingEffects().size(), 3u);

    a.stopEffect(spin);
    EXPECT_FALSE(a.isEffectPlaying(spin));
    EXPECT_TRUE(a.isEffectPlaying(click));
    a.stopEffect(12345);   // unknown id: recorded, nothing else
    EXPECT_EQ(a.playingEffects().size(), 2u);

    // Stopping everything empties the playing list but does not restart the id counter, so an old
    // id kept by a caller cannot hit a newer effect.
    a.stopAllEffects();
    EXPECT_TRUE(a.playingEffects().empty());
    // Ids are not reused after a stop.
    EXPECT_GT(a.playEffect("sounds/effect/click.wav"), again);
    // The history of starts in call order. Stopped effects stay in it, and a file played three
    // times is listed three times.
    EXPECT_EQ(a.playedEffects(),
              (std::vector<std::string>{"sounds/effect/spin.wav", "sounds/effect/click.wav", "sounds/effect/click.wav",
                                        "sounds/effect/click.wav"}));
}

TEST(MediaAudio, PreloadUnloadAndMissingFilesPlaySilently) {
    LogCapture logs;
    auto& a = AudioEngine::getInstance();
    a.preloadEffect("slot_ninja/res/sound/stop1.wav");
    a.preloadEffect("slot_ninja/res/sound/stop2.wav");
    // The file does not exist, yet it counts as preloaded and gets a playable id, so window logic
    // runs the same without the sound files.
    EXPECT_TRUE(a.isEffectPreloaded("slot_ninja/res/sound/stop1.wav"));
    unsigned id = a.playEffect("slot_ninja/res/sound/stop1.wav", true);
    EXPECT_TRUE(a.isEffectPlaying(id));
    a.unloadEffect("slot_ninja/res/sound/stop1.wav");
    EXPECT_FALSE(a.isEffectPreloaded("slot_ninja/res/sound/stop1.wav"));
    EXPECT_TRUE(a.isEffectPreloaded("slot_ninja/res/sound/stop2.wav"));
    EXPECT_FALSE(a.isEffectPlaying(id));  // unloading stops its instances
    // Missing file: logged once however often it is used.
    EXPECT_EQ(logs.count("missing sound: slot_ninja/res/sound/stop1.wav"), 1u);
}

TEST(MediaAudio, OneShotsAreBoundedLoopsAreKept) {
    auto& a = AudioEngine::getInstance();
    unsigned loop = a.playEffect("loop.wav", true);
    unsigned first = a.playEffect("shot.wav");
    // Together with the first shot this starts one more than the limit, which pushes out the
    // oldest. The loop is older still but does not count towards the limit, so the limit plus one
    // effects remain.
    for (size_t i = 0; i < AudioEngine::kMaxOneShots; ++i) a.playEffect("shot.wav");
    EXPECT_TRUE(a.isEffectPlaying(loop));
    EXPECT_FALSE(a.isEffectPlaying(first));
    EXPECT_EQ(a.playingEffects().size(), AudioEngine::kMaxOneShots + 1);
}
