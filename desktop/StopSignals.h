#pragma once
// SIGINT and SIGTERM as a request to end the run: the frame loop sees it between frames and
// ends the way a closed window does (state and screenshot written, services stopped), and
// main then dies of the same signal so the caller sees the conventional status. A second
// signal while the run is winding down ends the process at once.
namespace desktop {

class StopSignals {
 public:
  // Installs the handlers and keeps SDL from installing its own (it would turn the signals into
  // a quit event that only a window reads). Call before anything starts SDL.
  static void install();
  // The signal that asked the run to end, or 0.
  static int received();
  // Ends the process with the received signal's default action; returns when none was received.
  static void reraise();
};

}  // namespace desktop
