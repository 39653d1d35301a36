#pragma once
// One visit of the page: sets up the store, the canvas, the backends and the engine, runs the
// game's entry and launch, then runs frames on the browser's animation frames while something
// moves: on every one, or on every third one while only slow actions move (the dot's pulse;
// each such frame costs the browser as much as any other to compose). While nothing moves, no
// frame runs and nothing is drawn (the canvas keeps its picture): the loop sleeps until input,
// a finished download or arrived file, the tab being shown, or the time of the next scheduled
// callback (the next pulse). Input is answered on the next animation frame whatever the pace.
// The browser's events become the engine's: the canvas's touches and mouse (through the
// window), the tab being hidden or shown as background and foreground, the back gesture as
// the back key. Main thread only; one host per page.
#include <deque>
#include <memory>
#include <string>

#include "host/FramePacer.h"

namespace engine {
class DeferredAudioBackend;
class Engine;
class SdlWindow;
}  // namespace engine

namespace web {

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
  // Why a frame was asked for, as bits: one frame may answer several.
  enum Reason : unsigned {
    kStart = 1u << 0,     // the first frame
    kMoving = 1u << 1,    // something moved in the frame before
    kPaced = 1u << 2,     // only slow actions moved in the frame before: the next at the slow pace
    kTimer = 1u << 3,     // the loop slept until a scheduled callback, and its time came
    kInput = 1u << 4,     // a touch, the mouse or a key
    kFile = 1u << 5,      // a file fetched ahead or on demand arrived
    kDownload = 1u << 6,  // an HTTP request finished
    kBack = 1u << 7,      // the back gesture
    kShown = 1u << 8,     // the tab was shown or hidden
    kOther = 1u << 9,     // woken without a reason given
  };
  // Something may need a frame: one runs on the next animation frame.
  void wake(unsigned reasons);

  static WebHost* current();
  long frames() const { return frames_; }
  // The engine's own answer: 0 while something moves, infinity while nothing is scheduled.
  double secondsUntilFrameNeeded() const;

  // The time the engine's frames took since the last call, as "mean,max,count" milliseconds
  // (frames measured from input to drawn, without the browser's own compositing).
  std::string takeFrameCosts();
  // The last frames run, oldest first, as a JSON array of {"frame", "at" (ms on the page's
  // clock when it began), "why" (the reasons' names), "next" (how the loop went on: "frame" at
  // once, "paced" at the slow pace, "sleep" until a timer, "wait" for a wake-up only, "end"),
  // "wait" (the engine's seconds until it needs a frame, or null for never)}.
  std::string frameLog() const;

 private:
  static int animationFrame(double time, void* host);
  static void timerFired(void* host);
  void frame();
  // After a frame: the next animation frame, a timer, or nothing until woken.
  void scheduleNext();
  void requestFrame();
  void logNext(const char* next, double wait);

  struct LoggedFrame {
    long frame;
    double at;
    unsigned why;
    const char* next;
    double wait;  // seconds; infinity for none
  };

  std::unique_ptr<engine::SdlWindow> window_;
  std::unique_ptr<engine::Engine> engine_;
  engine::DeferredAudioBackend* audio_ = nullptr;  // the engine's sound output, while it runs
  long audioTimer_ = 0;  // opens it once the first frame is on screen
  host::FramePacer pacer_;  // seconds on the page's monotonic clock
  long animationFrame_ = 0;  // the pending request, or 0
  long timer_ = 0;           // the pending wake-up, or 0
  unsigned reasons_ = 0;      // why the pending animation frame was asked for
  double lastAnimationFrame_ = 0;  // ms: the time of the last animation frame that ran a frame
  std::deque<LoggedFrame> log_;
  int backPending_ = 0;  // back gestures for the next frame
  bool ended_ = false;
  bool hidden_ = false;
  bool firstFrameShown_ = false;
  long frames_ = 0;
  double frameCostSum_ = 0, frameCostMax_ = 0;
  long frameCostCount_ = 0;
};

}  // namespace web
