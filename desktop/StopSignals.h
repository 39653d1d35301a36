#pragma once
// SIGINT, SIGTERM and SIGHUP (the terminal closed) as a request to end the run: the frame loop
// sees it between frames and ends the way a closed window does (state and screenshot written,
// services stopped), and main then dies of the same signal so the caller sees the conventional
// status. A second signal while the run is winding down ends the process at once. SIGPIPE is
// caught and dropped: a log reader that went away (`| head`) costs the log lines, not the run.
#include <functional>
#include <thread>

namespace desktop {

class StopSignals {
 public:
  // Installs the handlers, ignores SIGPIPE and keeps SDL from installing its own (it would turn the signals into
  // a quit event that only a window reads). Call before anything starts SDL.
  static void install();
  // The signal that asked the run to end, or 0.
  static int received();
  // Ends the process with the received signal's default action; returns when none was received.
  static void reraise();

  // While it lives, `wake` is called on a thread of its own after each stop signal (one received
  // before the watch was made included), so that a wait a signal does not end (SDL's event wait
  // resumes after one) can block without a timeout and still end at once. One at a time.
  class Watch {
   public:
    explicit Watch(std::function<void()> wake);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    // False when the thread could not start: the waits must then look at received() often.
    bool active() const { return thread_.joinable(); }

   private:
    int quit_[2] = {-1, -1};
    std::thread thread_;
  };
};

}  // namespace desktop
