/*
 * Starts the game in process and steps it by hand. The constructor makes a temporary directory,
 * points the engine's file services at it, stores the settings and then launches, running frames
 * until a GameLayer heads the running scene. If a step fails it returns early with layer_ still
 * null, which is what ok() reports. The page, frame and coordinate helpers build on that launched
 * state.
 */
#include "PerfGame.h"

#include <stdlib.h>

#include "GameApplication.h"
#include "GameLayer.h"
#include "GameScreen.h"
#include "GameSlide.h"
#include "LocalizationManager.h"
#include "Settings.h"
#include "TrazelPoint.h"
#include "engine/app/Engine.h"
#include "engine/app/SceneManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/platform/Platform.h"
#include "engine/render/RenderBackend.h"
#include "engine/scene/NotificationHub.h"
#include "engine/scene/Scene.h"
#include "engine/storage/KeyValueStore.h"

PerfGame::PerfGame(std::unique_ptr<engine::RenderBackend> renderer, const std::vector<int>& deck) {
  // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "dotgame-perf-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return;
  root_ = pattern;
  engine::logSetEchoToStderr(false);
  // Headless, offline: the shipped string tables' addresses are answered "offline".
  engine_ = std::make_unique<engine::Engine>(std::move(renderer));
  engine::FileSystem::instance().setAssetRoot(assetRoot());
  engine::FileSystem::instance().setWritableDir((root_ / "data").string());
  engine::Platform::setLocale("en_US.UTF-8");
  engine::KeyValueStore::instance().setBool(Settings::kFirstRunKey, false);
  if (!deck.empty()) Settings::saveShuffleArray(deck);
  application_ = std::make_unique<GameApplication>();
  if (!engine_->launch()) return;
  // At most 600 frames of 1/60 s, ten seconds of game time; the cast gives null while another kind
  // of node comes first.
  for (int i = 0; i < 600 && layer_ == nullptr; ++i) {
    frame();
    engine::Scene* scene = engine::SceneManager::instance().runningScene();
    if (scene != nullptr && !scene->children().empty()) layer_ = dynamic_cast<GameLayer*>(scene->children().front());
  }
}

// The engine goes before the application, and the directory last; root_ is empty if none was made.
PerfGame::~PerfGame() {
  engine_.reset();
  application_.reset();
  std::error_code ignored;
  if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
}

GameScreen* PerfGame::activePage() const {
  if (layer_ == nullptr || layer_->getFirstScreen() == nullptr) return nullptr;
  return layer_->getFirstScreen()->isActive() ? layer_->getFirstScreen() : layer_->getSecondScreen();
}

void PerfGame::frame() { engine_->frame(1.0 / 60.0); }

// Scales by height alone and flips y: with a frame 768 high and a visible height of 384, (100, 84)
// becomes (200, 600).
engine::Vec2 PerfGame::toWindow(engine::Vec2 point) const {
  const float height = static_cast<float>(engine_->renderer().frameHeight());
  const float scale = height / engine::SceneManager::instance().visibleSize().height;
  return {point.x * scale, height - point.y * scale};
}

// Needs an active page, so call it only when ok() is true.
engine::Vec2 PerfGame::dotInWindow(size_t index) const {
  const TrazelPoint* dot = activePage()->getPoints().at(index);
  const engine::Rect box = dot->boundingBox();
  return toWindow(dot->parent()->convertToWorldSpace(
      {box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2}));
}

std::string PerfGame::assetRoot() {
  const char* root = std::getenv("DOTGAME_ASSETS");
  return root != nullptr ? root : DOTGAME_ASSET_ROOT;
}

std::vector<int> PerfGame::everyPicture() {
  std::vector<int> values;
  for (int value = 0; value < GameSlide::kPictureCount; ++value) values.push_back(value);
  return values;
}
