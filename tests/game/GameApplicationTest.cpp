/*
 * Launches the whole game without a screen and checks what holds from the splash to the game
 * layer: screen metrics, music, pausing, the back key and a refused scene change. Each test
 * launches at its own frame size, then moves time with runFor or single frames and looks at the
 * running layer, the audio journal and the log. The times within a test add up, so changing one
 * runFor shifts the later checks against the 3 s splash.
 */
#include <gtest/gtest.h>

#include "AbstractGameLayer.h"
#include "GameLayer.h"
#include "GameTestEnvironment.h"
#include "Settings.h"
#include "engine/app/SceneManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/scene/Scene.h"
#include "engine/textures/TextureCache.h"

namespace {

// Compares the operation as text and adds one per match, so music that was paused and resumed
// still counts as one start.
int musicStarts() {
  int starts = 0;
  for (const engine::AudioJournalEntry& entry : engine::AudioEngine::instance().journal()) {
    starts += std::string(entry.operation) == "playMusic";
  }
  return starts;
}

}  // namespace

// The game is not launched here: a test may have to change a setting first, as the music one does.
class Launch : public GameTestEnvironment {
 protected:
  void SetUp() override {
    GameTestEnvironment::SetUp();
    addLaunchAssets();
  }
};

TEST_F(Launch, fixedHeightMetricsForTheThreeScreens) {
  struct Case {
    int width, height;
    float visibleWidth;
    float scale;
  };
  // The height is fixed at 768 and the width follows the frame, rounded up: 1920 * 768 / 1080 =
  // 1365.33 gives 1366, and 1280 * 768 / 800 = 1228.8 gives 1229.
  const Case cases[] = {{1920, 1080, 1366, 1280.0f / 1366.0f}, {2048, 1536, 1024, 1.0f}, {1280, 800, 1229, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    launchGame(c.width, c.height);
    engine::SceneManager& scenes = engine::SceneManager::instance();
    EXPECT_EQ(scenes.visibleSize(), engine::Size(c.visibleWidth, 768));
    EXPECT_FLOAT_EQ(scenes.contentScaleFactor(), c.scale);
    EXPECT_EQ(scenes.frameInterval(), 1.0 / 60.0);
    // std::to_string prints a float with six decimals, hence "768.000000" in the expected text.
    EXPECT_NE(journalLines("GameApplication").find("Screen size: " + std::to_string(c.visibleWidth) + "x768.000000"),
              std::string::npos);
    EXPECT_EQ(runningLayerClass(), "SplashScreen");
    EXPECT_EQ(engine::FileSystem::instance().searchPaths(), (std::vector<std::string>{"medium", "sounds"}));
  }
}

TEST_F(Launch, musicOffStartsNoMusicButStillSetsTheVolume) {
  // Must come before the launch, because the launch is what starts the music.
  Settings::setMusicEnabled(false);
  launchGame(480, 270);  // small frames draw fast
  engine::AudioEngine& audio = engine::AudioEngine::instance();
  EXPECT_FLOAT_EQ(audio.musicVolume(), 0.2f);
  engine_->enterBackground();
  engine_->enterForeground();
  runFor(0.5);
  EXPECT_FALSE(audio.isMusicPlaying());
  EXPECT_EQ(musicStarts(), 0);
}

TEST_F(Launch, theBackgroundStopsTheFrameLoopAndPausesTheMusic) {
  launchGame(480, 270);  // small frames draw fast
  engine::AudioEngine& audio = engine::AudioEngine::instance();
  engine::SceneManager& scenes = engine::SceneManager::instance();
  ASSERT_TRUE(audio.isMusicPlaying());
  EXPECT_FLOAT_EQ(audio.musicVolume(), 0.2f);

  runFor(2.0);
  engine_->enterBackground();
  engine_->frame(1.0 / 60.0);  // the next frame takes it from the queue
  EXPECT_FALSE(scenes.isFrameLoopRunning());
  EXPECT_TRUE(audio.isMusicPaused());
  runFor(5.0);  // frames keep coming, but the splash's 3 s do not advance
  EXPECT_EQ(runningLayerClass(), "SplashScreen");

  engine_->enterForeground();
  engine_->frame(1.0 / 60.0);
  EXPECT_TRUE(scenes.isFrameLoopRunning());
  EXPECT_TRUE(audio.isMusicPlaying());
  // 2.0 s before the pause and 1.25 s after it pass the 3 s splash and the slide that follows.
  runFor(1.25);
  EXPECT_EQ(runningLayerClass(), "GameLayer");
  // Still one start: coming back resumed the paused music instead of playing it anew.
  EXPECT_EQ(musicStarts(), 1);
}

TEST_F(Launch, backDuringTheSplashDoesNotShortenIt) {
  launchGame(480, 270);  // small frames draw fast
  runFor(1.0);
  engine_->keyReleased(engine::kKeyBack);
  runFor(1.9);
  EXPECT_EQ(runningLayerClass(), "SplashScreen");
  EXPECT_FALSE(engine_->programEnded());
  runFor(0.15);  // the slide has begun
  EXPECT_EQ(runningLayerClass(), "SlideInTransition");
  runFor(0.25);
  EXPECT_EQ(runningLayerClass(), "GameLayer");
  EXPECT_FALSE(engine_->programEnded());
  EXPECT_EQ(engine::TextureCache::instance().find("splash.png"), nullptr) << "the splash is gone for good";
}

TEST_F(Launch, anIllegalDirectionChangesNothingAndNamesTheDirection) {
  launchGame(480, 270);  // small frames draw fast
  engine::Scene* splash = engine::SceneManager::instance().runningScene();
  auto* layer = dynamic_cast<AbstractGameLayer*>(splash->children().front());
  ASSERT_NE(layer, nullptr);
  // 2 is not a legal direction, so the new scene must be dropped and the splash kept.
  layer->openScene(AbstractGameLayer::scene<GameLayer>(), static_cast<SceneTransitionDirection>(2));
  // Gives a wrongly accepted change some frames to show itself before the running scene is
  // compared.
  runFor(0.5);
  EXPECT_EQ(engine::SceneManager::instance().runningScene(), splash);
  std::string record = journalLines("assert");
  EXPECT_NE(record.find("Illegal scene transition direction: 2\nClasses/AbstractGameLayer.cpp openScene:"),
            std::string::npos)
      << record;
}
