#pragma once
// The real game launched in process on the headless services, over a temporary writable
// directory whose stored deck the caller chooses, with the generated assets. For the
// benchmarks and the memory probe; one at a time, main thread only.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Vec2.h"

namespace engine {
class Engine;
class RenderBackend;
}  // namespace engine
class GameApplication;
class GameLayer;
class GameScreen;

class PerfGame {
 public:
  // Launches on `renderer` with `deck` stored as the pictures still to deal (front first) and
  // runs the splash until the play scene is up. ok() says whether it got there.
  PerfGame(std::unique_ptr<engine::RenderBackend> renderer, const std::vector<int>& deck);
  ~PerfGame();
  PerfGame(const PerfGame&) = delete;
  PerfGame& operator=(const PerfGame&) = delete;

  bool ok() const { return layer_ != nullptr; }
  engine::Engine& engine() { return *engine_; }
  GameLayer* layer() const { return layer_; }
  GameScreen* activePage() const;
  void frame();
  // A window point (pixels, y down) of a scene point.
  engine::Vec2 toWindow(engine::Vec2 scenePoint) const;
  // The centre of dot `index` (0-based) of the active page, in window pixels.
  engine::Vec2 dotInWindow(size_t index) const;

  static std::string assetRoot();
  // Every picture value in value order.
  static std::vector<int> everyPicture();

 private:
  std::filesystem::path root_;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<GameApplication> application_;
  GameLayer* layer_ = nullptr;
};
