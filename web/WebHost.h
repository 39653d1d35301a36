#pragma once
// One visit of the page: sets up the store, the canvas, the backends and the engine, runs the
// game's entry and launch, then hands the frame loop to the browser (requestAnimationFrame).
// The browser's events become the engine's: the canvas's touches and mouse (through the
// window), the tab being hidden or shown as background and foreground, the back gesture as
// the back key. Main thread only; one host per page.
#include <memory>
#include <string>


namespace engine {
class Engine;
class SdlWindow;
}  // namespace engine

namespace web {

class DeferredMusicAudioBackend;

class WebHost {
 public:
  WebHost();
  ~WebHost();
  // False, with one log line, when the game cannot start (no WebGL, a failed launch).
  bool start();
  // The whole state as JSON (the engine's state writer).
  std::string state();
  // The browser's visibilitychange and back gesture.
  void visibilityChanged(bool hidden);
  void backPressed();

  static WebHost* current();
  long frames() const { return frames_; }

  // The time the engine's frames took since the last call, as "mean,max,count" milliseconds
  // (frames measured from input to drawn, without the browser's own compositing).
  std::string takeFrameCosts();

 private:
  static void frameThunk(void* host);
  void frame();

  std::unique_ptr<engine::SdlWindow> window_;
  std::unique_ptr<engine::Engine> engine_;
  DeferredMusicAudioBackend* music_ = nullptr;  // the engine's sound output, while it runs
  double lastFrame_ = 0;  // seconds on the page's monotonic clock
  bool hidden_ = false;
  bool firstFrameShown_ = false;
  long frames_ = 0;
  double frameCostSum_ = 0, frameCostMax_ = 0;
  long frameCostCount_ = 0;
};

}  // namespace web
