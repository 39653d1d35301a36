#include "GameApplication.h"

#include <algorithm>

#include "AbstractGameLayer.h"
#include "SplashScreen.h"
#include "Utils.h"
#include "engine/app/SceneManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/scene/Scene.h"

bool GameApplication::onLaunch() {
  engine::SceneManager& scenes = engine::SceneManager::instance();
  if (!scenes.hasDrawingView()) scenes.createDrawingView("My Game");

  scenes.setDesignResolution(kDesignWidth, kDesignHeight, engine::ResolutionPolicy::FixedHeight);
  engine::Size visible = scenes.visibleSize();
  ENGINE_LOGD("GameApplication", "Screen size: %fx%f, using medium", static_cast<double>(visible.width),
              static_cast<double>(visible.height));

  // Only ever shrinks: screens wider than 5:3 draw the art a little smaller so that nothing
  // laid out for 1280 points is cut off.
  scenes.setContentScaleFactor(std::min(kDesignWidth / visible.width, kDesignHeight / visible.height));
  ENGINE_LOGD("GameApplication", "Scale factor: %f", static_cast<double>(scenes.contentScaleFactor()));
  scenes.setStatsShown(false);

  engine::FileSystem& files = engine::FileSystem::instance();
  files.addSearchPath("medium");
  files.addSearchPath("sounds");
  scenes.setFrameInterval(1.0 / 60.0);

  scenes.runFirstScene(AbstractGameLayer::scene<SplashScreen>());

  Utils::playBackgroundMusic("background_music.mp3");
  // Set even when music is off, so switching it on later plays at the same level.
  engine::AudioEngine::instance().setMusicVolume(kMusicVolume);
  return true;
}

void GameApplication::onEnterBackground() {
  engine::SceneManager::instance().stopFrameLoop();
  engine::AudioEngine::instance().pauseMusic();
}

void GameApplication::onEnterForeground() {
  engine::SceneManager::instance().startFrameLoop();
  engine::AudioEngine::instance().resumeMusic();
}
