/*
 * Checks the sound, music and language settings together with the Utils sound calls that obey
 * them. The fixture adds three sound files, and playback is judged by the audio engine's journal,
 * flattened to text lines. The order inside a test matters: sounds start while the switches are
 * on, and only then are the switches turned off.
 */
#include <gtest/gtest.h>

#include "GameTestEnvironment.h"
#include "Settings.h"
#include "Utils.h"
#include "engine/audio/AudioEngine.h"

namespace {

// The audio calls since the test began, as "operation file" lines.
std::vector<std::string> audioCalls() {
  std::vector<std::string> calls;
  for (const engine::AudioJournalEntry& entry : engine::AudioEngine::instance().journal()) {
    calls.push_back(entry.file.empty() ? entry.operation : std::string(entry.operation) + " " + entry.file);
  }
  return calls;
}

}  // namespace

class SettingsAndSound : public GameTestEnvironment {
 protected:
  void SetUp() override {
    GameTestEnvironment::SetUp();
    addSounds({"music.mp3", "a.mp3", "b.mp3"});
  }
};

TEST_F(SettingsAndSound, switchesDefaultOnAndPersistAcrossRestarts) {
  setDeviceLocale("ru_RU.UTF-8");
  EXPECT_TRUE(Settings::isSoundEnabled());
  EXPECT_TRUE(Settings::isMusicEnabled());
  EXPECT_EQ(Settings::getCurrentLocal(), Local::English);  // whatever the device says

  // Each setting moves off the default asserted above, so a value lost in the restart would show
  // up as that default coming back.
  Settings::setSoundEnabled(false);
  Settings::setMusicEnabled(false);
  Settings::setCurrentLocal(Local::Russian);
  EXPECT_EQ(Settings::getCurrentLocal(), Local::Russian);
  restart();
  EXPECT_FALSE(Settings::isSoundEnabled());
  EXPECT_FALSE(Settings::isMusicEnabled());
  EXPECT_EQ(Settings::getCurrentLocal(), Local::Russian);
}

TEST_F(SettingsAndSound, eachEffectCutsOffTheOneBefore) {
  EXPECT_NE(Utils::playSound("a.mp3"), 0u);
  engine_->frame(1.0 / 60);
  EXPECT_NE(Utils::playSound("b.mp3"), 0u);
  // Even the first effect is preceded by a stop, although nothing was playing yet.
  EXPECT_EQ(audioCalls(), (std::vector<std::string>{"stopAllEffects", "playEffect a.mp3", "stopAllEffects",
                                                    "playEffect b.mp3"}));
}

TEST_F(SettingsAndSound, switchedOffSoundsStartNothingAndStopNothing) {
  Utils::playBackgroundMusic("music.mp3");
  Utils::playSound("a.mp3");
  Settings::setSoundEnabled(false);
  Settings::setMusicEnabled(false);
  // Counted after the switches go off, so entries that switching itself might add are not blamed
  // on the calls below.
  size_t before = audioCalls().size();

  EXPECT_EQ(Utils::playSound("b.mp3"), 0u);
  Utils::playBackgroundMusic("music.mp3");
  EXPECT_EQ(audioCalls().size(), before);
  // The music switch holds back new starts only; music already running goes on.
  EXPECT_TRUE(engine::AudioEngine::instance().isMusicPlaying());
}

TEST_F(SettingsAndSound, stopAllSoundsSilencesEverythingAndKeepsTheSwitches) {
  Utils::playBackgroundMusic("music.mp3");
  EXPECT_EQ(audioCalls().back(), "playMusic music.mp3");
  Utils::stopAllSounds();
  EXPECT_FALSE(engine::AudioEngine::instance().isMusicPlaying());
  std::vector<std::string> calls = audioCalls();
  // Only the last two entries are compared, since the play above has already filled the journal.
  EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
            (std::vector<std::string>{"stopAllEffects", "stopMusic"}));
  EXPECT_TRUE(Settings::isSoundEnabled());
  EXPECT_TRUE(Settings::isMusicEnabled());
}
