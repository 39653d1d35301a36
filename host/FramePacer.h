#pragma once
// The frame times and the wait between frames of a host that runs in real time (the window,
// the page), and the stepped times of the headless driver. Main thread only.
//
// The rule: while something moves the next frame comes at once (the host's own rhythm: the
// frame interval, or the display's); while nothing does, the host sleeps until the engine's next
// scheduled call or a deadline of the host's own (a script line), and while nothing is scheduled
// at all until it is woken (input, a finished transfer, an arrived file, a stop signal). The
// time slept passes before the frame after it, up to what was waited for, so a scheduled call
// comes on time; the frame itself then never advances the game by more than kLongestFrame.
#include <limits>

namespace engine {
class Engine;
}

namespace host {

class FramePacer {
 public:
  // A frame never advances the game by more than this: after a stall (a busy tab, a suspended
  // process, a slow frame) actions finish smoothly rather than jumping.
  static constexpr double kLongestFrame = 0.1;
  // A wait shorter than this is not worth a sleep: the next frame comes as soon.
  static constexpr double kShortestSleep = 0.02;
  static constexpr double kNever = std::numeric_limits<double>::infinity();

  enum class Mode {
    RealTime,  // frame times from the clock the host reads
    Stepped,   // every frame exactly the frame interval, none waited for (headless, scripted)
  };
  // `now`: seconds on the host's steady clock, for the first frame's time.
  FramePacer(Mode mode, double now);

  // The times of the frame about to run at `now`: `slept` passes first (Engine::passIdleTime),
  // before any input; then the frame runs with `frame`.
  struct Steps {
    double slept = 0;
    double frame = 0;
  };
  Steps begin(double now, double interval);

  // How the loop goes on after a frame, from the engine's answer and the host's own deadline
  // (seconds from now; a script's next line).
  struct Next {
    enum class Kind {
      Frame,  // at once; `paced`: only slow actions move, a host may take it at a slower pace
      Sleep,  // for `seconds`, or until woken
      Wait,   // until woken
    } kind = Kind::Frame;
    bool paced = false;
    double seconds = 0;  // how long nothing needs a frame; kNever for Wait
  };
  Next next(const engine::Engine& engine, double deadline = kNever);

  // The app came back to the foreground at `now`: the time it was away is not frame time.
  void restart(double now);

 private:
  Mode mode_;
  double lastFrame_;     // when the last frame began
  double sleptFor_ = 0;  // what the last sleep waited for, until the frame after it
};

}  // namespace host
