/*
 * Drives the shared audio manager through its public calls and checks the outcome on the engine's
 * audio singleton, which records events and also reports the current music and the playing
 * effects. The fixture resets the audio engine and reloads the preferences before each test, but
 * leaves the manager alone, so every test calls init() itself, after storing any switch it wants
 * read. Screen types then choose the music, with the current and previous type remembered, while
 * effects go through one method per sound. Tests that care about the events of one step clear the
 * record just before it.
 */
#include "Classes/audio/CAudioManager.h"
#include "engine/base/FileUtils.h"
#include "engine/base/UserDefault.h"
#include "engine/media/AudioEngine.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

engine::AudioEngine& spy() { return engine::AudioEngine::getInstance(); }

class AudioTest : public ::testing::Test {
protected:
    // The writable path is switched before reload(), so the preferences are read again with this
    // test's own directory in force. Reversing the two would reload under the previous test's
    // path.
    void SetUp() override {
        dir_ = tmp_.str();
        engine::FileUtils::getInstance().setWritablePath(dir_);
        engine::UserDefault::getInstance().reload();
        spy().reset();
    }
    CAudioManager* am() { return CAudioManager::sharedPtr(); }
    // Adds one for each PlayMusic event still in the record, so the count covers only what
    // happened since the last reset() or clearRecord().
    size_t musicStarts() const {
        size_t n = 0;
        for (const auto& e : spy().events()) n += e.kind == engine::AudioEngine::EventKind::PlayMusic;
        return n;
    }
    tmtest::TempDir tmp_{"audio"};
    std::string dir_;
};

TEST_F(AudioTest, InitReadsTheSwitchesAndPreloadsTheSharedEffects) {
    // Stored before init(), which has to pick it up. The effect switch is left unset so that its
    // default shows below.
    engine::UserDefault::getInstance().setBoolForKey("sound_music", false);
    am()->init();
    EXPECT_FALSE(am()->getMusicOn());
    EXPECT_TRUE(am()->getEffectOn());   // missing key: on
    for (const char* p : {"sounds/effect/Kestrune_level_up_01.mp3", "sounds/effect/Kestrune_get_chips_01.mp3",
                          "sounds/effect/Kestrune_Bigwin_01.wav", "sounds/effect/Kestrune_Hugewin_01.wav",
                          "sounds/effect/Kestrune_Megawin_01.wav", "sounds/effect/bonus.mp3"})
        EXPECT_TRUE(spy().isEffectPreloaded(p)) << p;
}

TEST_F(AudioTest, EachScreenPlaysItsMusicLooping) {
    am()->init();
    struct Case {
        int type;
        const char* music;
    } cases[] = {
        {1, "sounds/music/lobby.mp3"},
        {2, "sounds/music/machine_first.mp3"},
        {3, "machine_second/res/sounds/music/machine_second.mp3"},
        {4, "machine_third/res/sounds/music/machine_third.mp3"},
        {5, "machine_four/res/sound/machine_four.mp3"},
        {6, "classic_first/res/sounds/bgm.mp3"},
        {7, "classic_third/res/sounds/bgm.mp3"},
        {8, "slot_ninja/res/sound/bgm.mp3"},
        {9, "slot_egypt/res/sound/bgm.mp3"},
        {0, ""},
    };
    // Neighbouring rows have different types, because repeating a type starts nothing. Type 0
    // comes last, when the music of type 9 is still playing and has to be stopped.
    for (const auto& c : cases) {
        am()->setAudioScreenType(c.type);
        EXPECT_EQ(spy().currentMusic(), c.music) << c.type;
        if (*c.music) {
            EXPECT_TRUE(spy().isMusicLooping());
        }
        EXPECT_EQ(spy().isBackgroundMusicPlaying(), *c.music != '\0');
    }
}

TEST_F(AudioTest, SameScreenTwiceKeepsTheMusicWithoutARestart) {
    am()->init();
    am()->setAudioScreenType(2);
    // Clearing drops the recorded events but not the playback state: currentMusic() is still the
    // machine's track at the end.
    spy().clearRecord();
    am()->setAudioScreenType(2);
    EXPECT_TRUE(spy().events().empty());
    EXPECT_EQ(spy().currentMusic(), "sounds/music/machine_first.mp3");
}

TEST_F(AudioTest, MusicOffRemembersTheScreenAndOnPlaysIt) {
    am()->init();
    am()->setMusicOn(false);
    // With music off the type is stored without a start; setMusicOn(true) then has to find 6 there
    // and play its track.
    am()->setAudioScreenType(6);
    EXPECT_EQ(spy().currentMusic(), "");
    EXPECT_EQ(musicStarts(), 0u);
    am()->setMusicOn(true);
    EXPECT_EQ(spy().currentMusic(), "classic_first/res/sounds/bgm.mp3");
    am()->setMusicOn(true);   // already playing: no second start
    EXPECT_EQ(musicStarts(), 1u);
}

TEST_F(AudioTest, SwitchesAreStoredAtOnceAndSurviveAReload) {
    am()->init();
    am()->setMusicOn(false);
    am()->setEffectOn(false);
    // Reloading makes the stored values answer instead of those in memory. The default passed
    // below is true, so a key that was never written would fail the check.
    engine::UserDefault::getInstance().reload();
    EXPECT_FALSE(engine::UserDefault::getInstance().getBoolForKey("sound_music", true));
    EXPECT_FALSE(engine::UserDefault::getInstance().getBoolForKey("sound_effect", true));
}

TEST_F(AudioTest, PreviousScreenIsTheOneBeforeTheLastChange) {
    am()->init();
    am()->setAudioScreenType(1);
    am()->setAudioScreenType(2);
    am()->setAudioScreenType(0);   // bonus game
    EXPECT_EQ(am()->getPrevAudioScreenType(), 2);
    // Going back swaps the two types: current 0 and previous 2 become current 2 and previous 0.
    am()->playPreBgMusic();
    EXPECT_EQ(spy().currentMusic(), "sounds/music/machine_first.mp3");
    EXPECT_EQ(am()->getPrevAudioScreenType(), 0);
}

TEST_F(AudioTest, RepeatedSilenceOrMusicOffDoesNotLoseThePreviousScreen) {
    am()->init();
    am()->setAudioScreenType(3);
    am()->setAudioScreenType(0);
    // The second 0 is no change, so the previous type stays 3. If it were shifted in like a new
    // screen, previous would become 0 and the machine's music could not come back.
    am()->setAudioScreenType(0);   // a bonus handing over to another bonus
    am()->playPreBgMusic();
    EXPECT_EQ(spy().currentMusic(), "machine_second/res/sounds/music/machine_second.mp3");

    am()->setAudioScreenType(0);
    am()->setMusicOn(false);
    am()->setAudioScreenType(0);
    am()->playPreBgMusic();   // music off: the type still comes back
    EXPECT_EQ(am()->getAudioScreenType(), 3);
    am()->setMusicOn(true);
    EXPECT_EQ(spy().currentMusic(), "machine_second/res/sounds/music/machine_second.mp3");
}

TEST_F(AudioTest, UnknownScreenTypeOnlyMovesTheRememberedTypes) {
    am()->init();
    am()->setAudioScreenType(1);
    spy().clearRecord();
    // A type without a track leaves the lobby music untouched, yet it still shifts the pair:
    // current 1 becomes 42 and previous becomes 1.
    am()->setAudioScreenType(42);
    EXPECT_TRUE(spy().events().empty());
    EXPECT_EQ(am()->getAudioScreenType(), 42);
    EXPECT_EQ(am()->getPrevAudioScreenType(), 1);
}

TEST_F(AudioTest, BackgroundPausesAndForegroundResumesOnlyWithMusicOn) {
    am()->init();
    am()->setAudioScreenType(1);
    am()->enterBackground();
    EXPECT_TRUE(spy().isMusicPaused());
    am()->setAudioScreenType(1);   // same screen while paused: stays paused
    EXPECT_TRUE(spy().isMusicPaused());
    am()->enterForeground();
    EXPECT_TRUE(spy().isBackgroundMusicPlaying());

    am()->enterBackground();
    // Switched off while in the background, so the return to the foreground must look at the
    // switch and not just undo the pause.
    am()->setMusicOn(false);
    am()->enterForeground();
    EXPECT_FALSE(spy().isBackgroundMusicPlaying());
}

TEST_F(AudioTest, EffectsPlayOnceTheirFileAndOnlyWhenOn) {
    am()->init();
    using Op = void (CAudioManager::*)();
    struct Case {
        Op op;
        const char* file;
    } cases[] = {
        {&CAudioManager::playLevelUpEnter, "sounds/effect/Kestrune_level_up_01.mp3"},
        {&CAudioManager::PlayEasyRecharge, "sounds/effect/easyRecharge.mp3"},
        {&CAudioManager::playMachineFirstMiniGameResult, "sounds/effect/machine_first/haidao_minigame_reward_1.mp3"},
        {&CAudioManager::playMachineSecondReelStop3, "machine_second/res/sounds/effect/machine_second/reel_stop_3.mp3"},
        {&CAudioManager::playMachineThirdOrdealWin, "machine_third/res/sounds/effect/odysseus_slots_show_lines_01.mp3"},
        {&CAudioManager::playMachineFourFGBeatback, "machine_four/res/sound/fgBeat.mp3"},
        {&CAudioManager::playMachineFourReelRolling, "machine_four/res/sound/rRolling.mp3"},
        {&CAudioManager::playClassicFirstBonusWin, "classic_first/res/sounds/bounswin.mp3"},
        {&CAudioManager::playClassicMachineThirdMiniGameEnter, "classic_third/res/sounds/freegamebegin.wav"},
        {&CAudioManager::playSlotNinjaShowSplit, "slot_ninja/res/sound/split.wav"},
        {&CAudioManager::playSlotEgyptReelStop5, "slot_egypt/res/sound/stop5.wav"},
    };
    for (const auto& c : cases) {
        spy().clearRecord();
        (am()->*c.op)();
        // ASSERT rather than EXPECT, since the lines below index the first event.
        ASSERT_EQ(spy().events().size(), 1u) << c.file;
        EXPECT_EQ(spy().events()[0].kind, engine::AudioEngine::EventKind::PlayEffect);
        EXPECT_EQ(spy().events()[0].path, c.file);
        EXPECT_FALSE(spy().events()[0].flag) << "one-shot " << c.file;
    }
    am()->setEffectOn(false);
    // Cleared after the switch, so that only events caused by the effect calls could fail the
    // check.
    spy().clearRecord();
    for (const auto& c : cases) (am()->*c.op)();
    am()->playClassicMachineThirdRollStop();
    EXPECT_TRUE(spy().events().empty());
    // Pins the size of the effect table; adding or removing an effect means changing this number
    // too.
    EXPECT_EQ(CAudioManager::effectTable().size(), 160u);
}

TEST_F(AudioTest, OneRollingLoopAtATime) {
    am()->init();
    am()->playMachineFirstRolling();
    am()->playMachineFirstRolling();
    auto playing = spy().playingEffects();
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_TRUE(playing[0].loop);
    EXPECT_EQ(playing[0].path, "sounds/effect/machine_first/haidao_slots_roll_01.mp3");
    // The manager keeps the engine's id of the running loop as an int, with 0 meaning that none is
    // running.
    EXPECT_EQ(am()->getRollingEffectId(), static_cast<int>(playing[0].id));

    // A different loop takes the place of the running one, so one effect is left. The list is a
    // copy and has to be fetched again.
    am()->playClassicFirstRoll2();
    playing = spy().playingEffects();
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_EQ(playing[0].path, "classic_first/res/sounds/roll2.mp3");
    am()->stopMachineRolling();
    EXPECT_TRUE(spy().playingEffects().empty());
    EXPECT_EQ(am()->getRollingEffectId(), 0);
}

TEST_F(AudioTest, WithEffectsOffRollingStartsNothingAndStopHasNothingToStop) {
    am()->init();
    am()->playMachineSecondRolling();
    // Switching effects off ends the running loop at once and clears its id, so the later stop has
    // nothing to send to the engine.
    am()->setEffectOn(false);
    EXPECT_TRUE(spy().playingEffects().empty());
    EXPECT_EQ(am()->getRollingEffectId(), 0);
    spy().clearRecord();
    am()->playMachineSecondRolling();
    am()->playClassicFirstRoll1();
    am()->stopMachineRolling();
    EXPECT_TRUE(spy().events().empty());
}

} // namespace
