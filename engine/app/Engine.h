#pragma once
// The running engine as the host sees it: the host (desktop window or headless driver) makes
// one Engine with a render backend, lets the game's entry function create the Application,
// calls launch(), then feeds it input and life-cycle events and steps frames.
// Main thread only.
#include <memory>
#include <string>

#include "engine/base/Hooks.h"

namespace engine {

class RenderBackend;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// Key code of the back key; Escape maps to it.
constexpr int kKeyBack = 6;

class Engine {
 public:
  explicit Engine(std::unique_ptr<RenderBackend> renderer);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine* current();  // null when none exists

  RenderBackend& renderer();

  // Calls Application::instance()->onLaunch(); false when there is no application or it failed.
  bool launch();

  // One finger (id 0), in window pixels, origin top left, y down, as a device reports them.
  void touch(TouchPhase phase, float xPixels, float yPixels);
  void keyReleased(int keyCode);
  void enterBackground();
  void enterForeground();

  // Runs one frame, in the engine's written order, with `dt` seconds of frame time.
  // While the frame loop is stopped only the frame-start hooks run; nothing advances or draws.
  void frame(double dt);

  // How long the host may wait for input before another frame is needed, in seconds: 0 while
  // something moves (an action, a scene change, queued input), else until the next scheduled
  // callback; infinity when nothing is scheduled or the frame loop is stopped.
  double secondsUntilFrameNeeded() const;

  // The frame interval the game asked for (seconds); 1/60 by default.
  double frameInterval() const;
  // Frames run and frame time advanced since launch.
  long frameCount() const;
  double time() const;
  // True once the game asked to end the program.
  bool programEnded() const;

  // The whole state as one JSON object: frame, time, metrics, scene, then the services' sections.
  void writeState(JsonWriter& writer);
  bool writeStateFile(const std::string& path);
  // Writes the last drawn frame as a PNG.
  bool writeScreenshot(const std::string& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
