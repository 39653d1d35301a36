#pragma once
// One visit of the page: sets up the store, the canvas, the backends and the engine, runs the
// game's entry and launch, then runs frames on the browser's animation frames while something
// moves. While nothing does, no frame runs and nothing is drawn (the canvas keeps its picture):
// the loop sleeps until input, a finished download or arrived file, the tab being shown, or the
// time of the next scheduled callback (the dot's pulse).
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
  // Something may need a frame (input, a download, an arrived file): one runs soon.
  void wake();

  static WebHost* current();
  long frames() const { return frames_; }
  // The engine's own answer: 0 while something moves, infinity while nothing is scheduled.
  double secondsUntilFrameNeeded() const;

  // The time the engine's frames took since the last call, as "mean,max,count" milliseconds
  // (frames measured from input to drawn, without the browser's own compositing).
  std::string takeFrameCosts();

 private:
  static int animationFrame(double time, void* host);
  static void timerFired(void* host);
  void frame();
  // After a frame: the next animation frame, a timer, or nothing until woken.
  void scheduleNext();

  std::unique_ptr<engine::SdlWindow> window_;
  std::unique_ptr<engine::Engine> engine_;
  DeferredMusicAudioBackend* music_ = nullptr;  // the engine's sound output, while it runs
  double lastFrame_ = 0;  // seconds on the page's monotonic clock
  long animationFrame_ = 0;  // the pending request, or 0
  long timer_ = 0;           // the pending wake-up, or 0
  // While asleep: how long the engine said nothing needed a frame. The first frame after it
  // passes the time slept, up to that, so the next scheduled call comes on time.
  double sleptFor_ = 0;
  int backPending_ = 0;  // back gestures for the next frame
  bool ended_ = false;
  bool hidden_ = false;
  bool firstFrameShown_ = false;
  long frames_ = 0;
  double frameCostSum_ = 0, frameCostMax_ = 0;
  long frameCostCount_ = 0;
};

}  // namespace web
