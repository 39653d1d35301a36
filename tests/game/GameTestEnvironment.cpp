#include "GameTestEnvironment.h"

#include <fstream>

#include "LocalizationManager.h"
#include "engine/app/SceneManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/image/Image.h"
#include "engine/render/SoftwareRenderBackend.h"
#include "engine/scene/Scene.h"
#include "engine/base/Log.h"
#include "engine/events/NotificationHub.h"
#include "engine/files/FileSystem.h"
#include "engine/platform/Platform.h"
#include "engine/storage/KeyValueStore.h"

namespace fs = std::filesystem;

void GameTestEnvironment::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "dotgame-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  assets_ = root_ / "assets";
  fs::create_directories(assets_);
  engine::FileSystem::reset();
  engine::FileSystem::instance().setAssetRoot(assets_.string());
  engine::FileSystem::instance().setWritableDir((root_ / "data").string());
  engine::KeyValueStore::reset();
  engine::NotificationHub::reset();
  engine::AudioEngine::reset();
  LocalizationManager::resetInstance();
  engine::Platform::setLocale("en_US.UTF-8");
  engine::logSetEchoToStderr(false);
  engine::logClearJournal();
}

void GameTestEnvironment::TearDown() {
  closeGame();
  LocalizationManager::resetInstance();
  engine::NotificationHub::reset();
  engine::KeyValueStore::reset();
  engine::AudioEngine::reset();
  engine::FileSystem::reset();
  engine::Platform::setLocale("");
  engine::logSetEchoToStderr(true);
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void GameTestEnvironment::writeAsset(const std::string& name, const std::string& text) {
  fs::path path = assets_ / name;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void GameTestEnvironment::copyStringTables() {
  fs::create_directories(assets_ / "json");
  for (const char* name : {"en.json", "ru.json"}) {
    fs::copy_file(fs::path(DOTGAME_SOURCE_DIR) / "assets/json" / name, assets_ / "json" / name,
                  fs::copy_options::overwrite_existing);
  }
}

void GameTestEnvironment::addSounds(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    fs::path path = assets_ / name;
    fs::create_directories(path.parent_path());
    fs::copy_file(fs::path(DOTGAME_SOURCE_DIR) / "tests/game/fixtures/beep.mp3", path,
                  fs::copy_options::overwrite_existing);
  }
}

void GameTestEnvironment::restart() {
  LocalizationManager::resetInstance();
  engine::KeyValueStore::reset();
}

void GameTestEnvironment::setDeviceLocale(const std::string& locale) { engine::Platform::setLocale(locale); }

std::string GameTestEnvironment::journalLines(const std::string& tag) {
  std::string lines;
  for (const engine::LogRecord& record : engine::logJournal()) {
    if (record.tag == tag) lines += record.message + "\n";
  }
  return lines;
}

void GameTestEnvironment::writePicture(const std::string& name, int width, int height) {
  fs::path path = assets_ / name;
  fs::create_directories(path.parent_path());
  engine::Image image;
  ASSERT_TRUE(image.initWithPixels(width, height, std::vector<uint8_t>(size_t(width) * height * 4, 200)));
  ASSERT_TRUE(image.saveToFile(path.string()));
}

void GameTestEnvironment::addLaunchAssets() {
  writePicture("medium/splash.png", 64, 32);
  addSounds({"sounds/background_music.mp3"});
}

void GameTestEnvironment::launchGame(int width, int height) {
  closeGame();
  engine_ = std::make_unique<engine::Engine>(std::make_unique<engine::SoftwareRenderBackend>(width, height));
  application_ = std::make_unique<GameApplication>();
  ASSERT_TRUE(engine_->launch());
}

void GameTestEnvironment::closeGame() {
  engine_.reset();
  application_.reset();
}

void GameTestEnvironment::runFor(double seconds) {
  const double dt = 1.0 / 60.0;
  // Frame time is summed in steps of dt; stop when the sum reaches `seconds` (to rounding).
  for (double t = 0; t + dt / 2 < seconds; t += dt) engine_->frame(dt);
}

std::string GameTestEnvironment::runningLayerClass() {
  engine::Scene* scene = engine::SceneManager::instance().runningScene();
  if (scene == nullptr) return "";
  if (scene->className() != "Scene" || scene->children().empty()) return scene->className();
  return scene->children().front()->className();
}
