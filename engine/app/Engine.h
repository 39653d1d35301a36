#pragma once
// One run of the engine: the context that owns everything the run needs (the scene manager,
// scheduler, action manager, event dispatcher, auto-release pool, texture cache, font caches,
// notification hub, file system, key-value store, audio, HTTP client, web views, clocks, the log
// and the node tree's bookkeeping) and the platform's Backends. Constructing an Engine makes a
// fresh world and makes it the current one, which every `X::instance()` accessor (and the log)
// forwards to; destroying it takes the whole world down, so nothing of one run is seen by the
// next. One Engine exists at a time.
//
// The host (desktop window, headless driver or page) makes the Engine, lets the game's entry
// function create the Application, calls launch(), then queues input and life-cycle events and
// steps frames; the start-up, the events and the frame times all hosts share are in host/.
// Main thread only.
#include <memory>
#include <string>

#include "engine/backends/Backends.h"
#include "engine/base/Hooks.h"

namespace engine {

class ActionManager;
class AudioEngine;
class AutoreleasePool;
class EventDispatcher;
class FileSystem;
class HttpClient;
class KeyValueStore;
class NotificationHub;
class RenderBackend;
class SceneManager;
class Scheduler;
class TextureCache;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// Key code of the back key; Escape maps to it.
constexpr int kKeyBack = 6;

class Engine {
 public:
  // Takes the platform's backends; `identity` names the data directory and the HTTP user agent.
  explicit Engine(Backends backends, AppIdentity identity = {});
  // The headless backends drawing with `renderer` (tests and tools).
  explicit Engine(std::unique_ptr<RenderBackend> renderer);
  // The headless backends without a renderer: the services only.
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine that exists, or null.
  static Engine* current();
  // The engine that exists; a fatal assertion when there is none.
  static Engine& running();

  RenderBackend& renderer();
  const AppIdentity& identity() const;

  // The run's services.
  SceneManager& scenes();
  Scheduler& scheduler();
  ActionManager& actions();
  EventDispatcher& events();
  AutoreleasePool& autoreleasePool();
  TextureCache& textures();
  NotificationHub& notifications();
  FileSystem& files();
  // Opened on first use, in the file system's writable directory.
  KeyValueStore& store();
  // Closes the store; the next use opens the file again.
  void closeStore();
  AudioEngine& audio();
  HttpClient& http();

  // An object of the caller's own that lives exactly as long as this run (a lazily made
  // singleton of the game): the slot for `key` starts empty and is emptied when the engine goes,
  // before its services.
  std::shared_ptr<void>& runSlot(const void* key);

  // Calls Application::instance()->onLaunch(); false when there is no application or it failed.
  bool launch();

  // Input and life-cycle events go into one queue, consumed in order at the start of the next
  // frame. One finger (id 0), in window pixels, origin top left, y down, as a device reports them.
  void touch(TouchPhase phase, float xPixels, float yPixels);
  void keyReleased(int keyCode);
  // Leaving the foreground cancels a touch that is down, where it last was, then calls the
  // application.
  void enterBackground();
  void enterForeground();

  // Runs one frame, in the engine's written order, with `dt` seconds of frame time.
  // While the frame loop is stopped only the clocks, finished downloads and life-cycle events
  // move on; nothing else advances or draws, and touches are dropped.
  void frame(double dt);
  // Time in which no frame was needed (a host asleep until the next scheduled call) passes at
  // once, before the frame that follows: frame time, the clocks and the scheduled calls' timers
  // move on by `seconds`, no more than secondsUntilFrameNeeded said, so no call falls due in it.
  // Nothing else happens: no frame is counted, no event consumed, nothing drawn.
  void passIdleTime(double seconds);

  // How long the host may wait for input before another frame is needed, in seconds: 0 while
  // something moves (an action, a scene change, queued input), else until the next scheduled
  // callback; infinity when nothing is scheduled or the frame loop is stopped.
  double secondsUntilFrameNeeded() const;
  // True while frames are needed (secondsUntilFrameNeeded is 0) only for slow actions
  // (Action::setSlow): no transition, no queued input, no other action. A host may then run
  // frames at a lower rate; the engine steps whatever time passed, so nothing runs slower.
  bool movesOnlySlowly() const;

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

  // Engine use: the services that have no public accessor here.
  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
