/*
 * Drives the audio engine through effects, music and background suspension, and checks what it
 * reports through return values, its own journal, its JSON state and the log. Each test starts
 * with a new Engine and a temporary directory holding one playable and one corrupt file. The first
 * two tests use the backend that is in place once the Engine exists, which the state names
 * "headless". The last two swap in the SDL mixer backend before playing anything, and the final
 * one also asks SDL and SDL_mixer directly whether the device and the music are as expected.
 */
#include "engine/audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <rapidjson/document.h>
#include <SDL.h>
#include <SDL_mixer.h>
#include <thread>

#include "engine/app/Engine.h"
#include "engine/backends/headless/HeadlessAudioBackend.h"
#include "engine/backends/sdl/SdlMixerAudioBackend.h"
#include "engine/base/JsonWriter.h"
#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"
#include "tests/services/TempDir.h"

using engine::AudioEngine;

namespace {

// Log lines under "audio" that name `file`.
int audioLinesNaming(const std::string& file) {
  int count = 0;
  // The log is shared by the whole process, so the count covers everything written since SetUp
  // cleared it.
  for (const auto& record : engine::logJournal())
    count += record.tag == "audio" && record.message.find(file) != std::string::npos;
  return count;
}

class AudioEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Never a real sound card in tests, also for the backend that would use one.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine::logSetEchoToStderr(false);
    engine::logClearJournal();
    // Built after the log is cleared, so whatever it logs while starting counts towards this test.
    engine_ = std::make_unique<engine::Engine>();
    engine::FileSystem::instance().setAssetRoot(dir.path());
    // This overload throws when the fixture is absent or the target already exists, so a bad setup
    // fails here and not in a later expectation.
    std::filesystem::copy_file(SERVICES_FIXTURE_DIR "/tone.mp3", dir.file("tone.mp3"));
    // Starts like an MP3 (an ID3 tag) and then is noise.
    std::ofstream(dir.file("corrupt.mp3"), std::ios::binary) << "ID3\x03" << std::string(2000, '\x5a');
  }
  void TearDown() override {
    // The engine goes while echo is still off, and before dir is destroyed, so its files exist for
    // as long as it does.
    engine_.reset();
    engine::logSetEchoToStderr(true);
  }

  std::string tone() const { return dir.file("tone.mp3"); }
  TempDir dir;
  std::unique_ptr<engine::Engine> engine_;
};

TEST_F(AudioEngineTest, JournalOfAPlayedAMissingAndACorruptFile) {
  AudioEngine& audio = AudioEngine::instance();
  unsigned first = audio.playEffect(tone());
  // After the path come loop, pitch, pan and gain; the state read below shows the same values,
  // with pan -2.0 brought to -1.0.
  unsigned second = audio.playEffect(tone(), true, 1.5f, -2.0f, 0.5f);
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(audio.playEffect(dir.file("missing.mp3")), 0u);
  EXPECT_EQ(audio.playEffect(dir.file("corrupt.mp3")), 0u);
  // The second try must fail like the first, yet add no further log line.
  EXPECT_EQ(audio.playEffect(dir.file("corrupt.mp3")), 0u);
  audio.stopAllEffects();

  EXPECT_EQ(audioLinesNaming("missing.mp3"), 1);
  EXPECT_EQ(audioLinesNaming("corrupt.mp3"), 1) << "a broken file is reported once, not at every play";
  EXPECT_EQ(audioLinesNaming("tone.mp3"), 0);

  auto journal = audio.journal();
  // Two plays of the tone, one missing file, two corrupt tries and the stop make six: the journal
  // records each failed try, even where the log stays quiet. Asserted because the indexing below
  // needs these entries.
  ASSERT_EQ(journal.size(), 6u);
  EXPECT_STREQ(journal[0].operation, "playEffect");
  EXPECT_EQ(journal[0].file, "tone.mp3");
  EXPECT_TRUE(journal[0].ok);
  EXPECT_EQ(journal[0].effectId, first);
  EXPECT_EQ(journal[2].file, "missing.mp3");
  EXPECT_FALSE(journal[2].ok);
  EXPECT_FALSE(journal[3].ok);
  EXPECT_STREQ(journal[5].operation, "stopAllEffects");

  engine::JsonWriter writer;
  audio.writeState(writer);
  rapidjson::Document state;
  state.Parse(writer.text().data());
  ASSERT_TRUE(state.IsObject());
  EXPECT_STREQ(state["backend"].GetString(), "headless");
  const auto& played = state["journal"][1];
  EXPECT_STREQ(played["file"].GetString(), "tone.mp3");
  EXPECT_TRUE(played["loop"].GetBool());
  EXPECT_DOUBLE_EQ(played["pitch"].GetDouble(), 1.5);
  EXPECT_DOUBLE_EQ(played["pan"].GetDouble(), -1.0);  // clamped
  EXPECT_DOUBLE_EQ(played["gain"].GetDouble(), 0.5);
  EXPECT_EQ(played["id"].GetUint(), second);
  EXPECT_FALSE(state["journal"][2]["ok"].GetBool());
}

TEST_F(AudioEngineTest, MusicFlagsFollowPlayPauseResumeAndStop) {
  AudioEngine& audio = AudioEngine::instance();
  EXPECT_FALSE(audio.isMusicPlaying());
  audio.playMusic(tone(), true);
  EXPECT_TRUE(audio.isMusicPlaying());
  EXPECT_EQ(audio.musicFile(), tone());
  audio.pauseMusic();
  // A paused piece counts as not playing; only isMusicPaused tells it apart from a stopped one.
  EXPECT_FALSE(audio.isMusicPlaying());
  EXPECT_TRUE(audio.isMusicPaused());
  audio.resumeMusic();
  EXPECT_TRUE(audio.isMusicPlaying());
  audio.setMusicVolume(1.7f);
  EXPECT_FLOAT_EQ(audio.musicVolume(), 1.0f);
  audio.setMusicVolume(-0.5f);
  EXPECT_FLOAT_EQ(audio.musicVolume(), 0.0f);
  audio.setMusicVolume(0.2f);
  audio.stopMusic();
  EXPECT_FALSE(audio.isMusicPlaying());
  EXPECT_EQ(audio.musicFile(), tone()) << "kept for a later play";
  audio.playMusic(dir.file("corrupt.mp3"), true);
  EXPECT_FALSE(audio.isMusicPlaying());
  EXPECT_EQ(audioLinesNaming("corrupt.mp3"), 1);
  // Passing true also forgets the file, which the plain stop above kept.
  audio.stopMusic(true);
  EXPECT_EQ(audio.musicFile(), "");

  engine::JsonWriter writer;
  audio.writeState(writer);
  rapidjson::Document state;
  state.Parse(writer.text().data());
  EXPECT_FALSE(state["music"]["playing"].GetBool());
  // The volume is a float, and the float nearest 0.2 is about 3e-9 off, so an exact comparison
  // with the double could fail.
  EXPECT_NEAR(state["music"]["volume"].GetDouble(), 0.2, 1e-6);
  // Three volume changes, two plays, two stops, a pause and a resume make nine; the failed play
  // and the clamped volumes count too.
  EXPECT_EQ(state["journal"].Size(), 9u);
  EXPECT_STREQ(state["journal"][0]["operation"].GetString(), "playMusic");
  EXPECT_TRUE(state["journal"][0]["loop"].GetBool());
}

// The playing backend, on SDL's dummy driver: the same outcomes, and a piece played without
// looping ends by itself.
TEST_F(AudioEngineTest, MixerBackendPlaysAndReportsTheSameFailures) {
  auto backend = engine::SdlMixerAudioBackend::create();
  ASSERT_TRUE(backend);
  AudioEngine& audio = AudioEngine::instance();
  audio.setBackend(std::move(backend));
  EXPECT_NE(audio.playEffect(tone(), false, 1.0f, 0.5f, 0.8f), 0u);
  EXPECT_EQ(audio.playEffect(dir.file("corrupt.mp3")), 0u);
  EXPECT_EQ(audio.playEffect(dir.file("missing.mp3")), 0u);
  EXPECT_EQ(audioLinesNaming("corrupt.mp3"), 1);
  EXPECT_EQ(audioLinesNaming("missing.mp3"), 1);
  // Nothing sleeps between these 40 starts, so plays of the 0.2 s clip overlap; each must still
  // get a nonzero id when the channels are full.
  for (int i = 0; i < 40; ++i) EXPECT_NE(audio.playEffect(tone()), 0u) << "more effects than channels";
  audio.stopAllEffects();

  audio.playMusic(tone(), false);
  EXPECT_TRUE(audio.isMusicPlaying());
  // The deadline turns a piece that never ends into a failed expectation instead of a hung test.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (audio.isMusicPlaying() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(audio.isMusicPlaying()) << "a 0.2 s piece without looping has ended";
  // Looping keeps the short piece from ending by itself between the checks below.
  audio.playMusic(tone(), true);
  audio.pauseMusic();
  EXPECT_FALSE(audio.isMusicPlaying());
  audio.resumeMusic();
  EXPECT_TRUE(audio.isMusicPlaying());
}

// In the background the device closes, so that SDL's audio thread stops mixing silence; on
// return the music is back where it was, paused as it was, at its volume, and nothing of this
// shows in the journal. A sound asked for in between opens the device again.
TEST_F(AudioEngineTest, MixerBackendClosesInTheBackgroundAndComesBackAsItWas) {
  auto backend = engine::SdlMixerAudioBackend::create();
  ASSERT_TRUE(backend);
  AudioEngine& audio = AudioEngine::instance();
  audio.setBackend(std::move(backend));
  audio.setMusicVolume(0.3f);
  audio.playMusic(tone(), true);
  // Paused before seeking, so the position stands still and can be compared after the device has
  // been closed and reopened.
  audio.pauseMusic();
  ASSERT_EQ(Mix_SetMusicPosition(0.1), 0);
  const double place = Mix_GetMusicPosition(nullptr);
  // Taken after the play and the pause, so any entry added by suspending or resuming would show as
  // a difference.
  const size_t journalled = audio.journal().size();

  audio.suspendOutput();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the device and SDL's audio are closed";
  // The paused flag has to hold even while there is no open device.
  EXPECT_TRUE(audio.isMusicPaused());
  audio.resumeOutput();
  // Asserted because the mixer queries below need an open device.
  ASSERT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  EXPECT_EQ(Mix_PausedMusic(), 1);
  // -1 only reads the volume; 0.3 * 128 is 38.4, held as the whole number 38.
  EXPECT_EQ(Mix_VolumeMusic(-1), 38);  // 0.3 of 128
  // With the place near 0.1 s, a piece restarted from the beginning would be about 0.1 off and
  // fail the 0.03 tolerance.
  EXPECT_NEAR(Mix_GetMusicPosition(nullptr), place, 0.03);
  EXPECT_EQ(audio.journal().size(), journalled);
  audio.resumeMusic();
  EXPECT_TRUE(audio.isMusicPlaying());

  audio.suspendOutput();
  // No resumeOutput comes first: the play itself reopens the device, and the looping music must be
  // playing again as well.
  EXPECT_NE(audio.playEffect(tone()), 0u) << "an effect in the background still plays";
  EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  EXPECT_TRUE(audio.isMusicPlaying());
  audio.suspendOutput();  // and the backend goes while its device is closed
}

}  // namespace
