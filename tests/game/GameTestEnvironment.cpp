/*
 * Gives each test a throwaway installation on disk and moves engines in and out on top of it.
 * SetUp() fixes the directories and the language, and makeEngine() applies them to a new engine
 * after closing the previous one. restart(), launchGame() and startEngine() go through
 * makeEngine(), so files and stored data survive from one engine to the next within a test. The
 * asset helpers fill the asset root, while runFor() and touch() push frames by hand, so no test
 * waits on a clock.
 */
#include "GameTestEnvironment.h"

#include <fstream>

#include "engine/app/SceneManager.h"
#include "GameSlide.h"
#include "engine/image/Image.h"
#include "engine/scene/Layer.h"
#include "engine/render/SoftwareRenderBackend.h"
#include "engine/scene/Scene.h"
#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/platform/Platform.h"

namespace fs = std::filesystem;

void GameTestEnvironment::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "dotgame-test-XXXXXX").string();
  // mkdtemp() replaces the X characters inside the string's own buffer, so afterwards pattern
  // holds the name of the directory really created.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  assets_ = root_ / "assets";
  fs::create_directories(assets_);
  locale_ = "en_US.UTF-8";
  engine::logSetEchoToStderr(false);
  engine::logClearJournal();
  // Comes last because makeEngine() reads assets_, root_ and locale_.
  makeEngine(nullptr);
}

void GameTestEnvironment::TearDown() {
  closeGame();
  engine::logSetEchoToStderr(true);
  // With an error_code, remove_all() reports failure without throwing, so a failed cleanup does
  // not fail the test.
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

void GameTestEnvironment::makeEngine(std::unique_ptr<engine::RenderBackend> renderer) {
  // The old engine must be gone before the next is built; assigning over engine_ alone would
  // construct the new one while the old still lived.
  closeGame();
  engine_ = std::make_unique<engine::Engine>(std::move(renderer));
  engine::FileSystem::instance().setAssetRoot(assets_.string());
  engine::FileSystem::instance().setWritableDir((root_ / "data").string());
  engine::Platform::setLocale(locale_);
}

void GameTestEnvironment::restart() { makeEngine(nullptr); }

void GameTestEnvironment::setDeviceLocale(const std::string& locale) {
  // Remembered as well as applied, so that a later restart() keeps the language.
  locale_ = locale;
  engine::Platform::setLocale(locale);
}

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
  // Widening width first keeps the byte count out of int arithmetic. Alpha is 200 like the
  // colours, so the picture is not fully opaque.
  ASSERT_TRUE(image.initWithPixels(width, height, std::vector<uint8_t>(size_t(width) * height * 4, 200)));
  ASSERT_TRUE(image.saveToFile(path.string()));
}

void GameTestEnvironment::addLaunchAssets() {
  writePicture("medium/splash.png", 64, 32);
  addSounds({"sounds/background_music.mp3"});
}

void GameTestEnvironment::launchGame(int width, int height) {
  makeEngine(std::make_unique<engine::SoftwareRenderBackend>(width, height));
  application_ = std::make_unique<GameApplication>();
  ASSERT_TRUE(engine_->launch());
}

void GameTestEnvironment::closeGame() {
  // stage_ is a plain pointer into the engine's scene, so it is cleared before that scene goes.
  // The application is released after the engine it was launched on. A second call finds null
  // pointers and does nothing.
  stage_ = nullptr;
  engine_.reset();
  application_.reset();
}

void GameTestEnvironment::runFor(double seconds) {
  // The half step absorbs rounding in the sum: runFor(1.0) gives 60 frames whether the sum lands
  // just below or just above 1. Zero seconds runs none.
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

void GameTestEnvironment::startEngine(int width, int height) {
  makeEngine(std::make_unique<engine::SoftwareRenderBackend>(width, height));
  engine::SceneManager& scenes = engine::SceneManager::instance();
  scenes.setDesignResolution(1280, 768, engine::ResolutionPolicy::FixedHeight);
  engine::FileSystem::instance().addSearchPath("medium");
  engine::FileSystem::instance().addSearchPath("sounds");
  engine::Scene* scene = engine::Scene::create();
  stage_ = engine::Layer::create();
  scene->addChild(stage_);
  scenes.runFirstScene(scene);
}

void GameTestEnvironment::addDotAssets() {
  writePicture("medium/dot_blue.png", 60, 60);
  writePicture("medium/dot_purple.png", 60, 60);
  std::string font =
      "info face=\"Fixture\" size=36\n"
      "common lineHeight=36 base=30 scaleW=64 scaleH=64 pages=1\n"
      "page id=0 file=\"font_0.png\"\n"
      "chars count=10\n";
  for (int digit = 0; digit < 10; ++digit) {
    // '0' + digit is an int, so the character code is written: digit 3 gives id=51 at x=18.
    font += "char id=" + std::to_string('0' + digit) + " x=" + std::to_string(digit * 6) +
            " y=0 width=6 height=10 xoffset=0 yoffset=10 xadvance=7 page=0\n";
  }
  writeAsset("medium/fonts/roboto_white_36/font.fnt", font);
  writePicture("medium/fonts/roboto_white_36/font_0.png", 64, 64);
  addSounds({"sounds/click_01.mp3"});
}

void GameTestEnvironment::addPictureAssets() {
  for (int value = 0; value < GameSlide::kPictureCount; ++value) {
    const GameSlide::CatalogueEntry* entry = GameSlide::catalogueEntry(static_cast<GameSlide::PictureName>(value));
    // A path that already exists is kept, so entries can share a file and a test can supply its
    // own picture first.
    if (!fs::exists(assets_ / "medium" / entry->backgroundPath)) writePicture(std::string("medium/") + entry->backgroundPath, 64, 48);
    if (!fs::exists(assets_ / "medium" / entry->picturePath)) writePicture(std::string("medium/") + entry->picturePath, 50, 30);
  }
}

void GameTestEnvironment::touch(engine::TouchPhase phase, float x, float y) {
  engine::SceneManager& scenes = engine::SceneManager::instance();
  float scale = scenes.pointsToPixels();
  // The engine takes pixels with y down from the top, so y is flipped after scaling: at scale 0.5
  // on a frame 384 high, point (100, 100) becomes pixel (50, 334).
  engine_->touch(phase, x * scale, scenes.frameSize().height - y * scale);
  engine_->frame(1.0 / 60.0);
}
