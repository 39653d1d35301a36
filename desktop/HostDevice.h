#pragma once
// What the host's frame loop needs from the device it runs on: the user's input since the last
// frame, delivered to the engine, and the wait until the next frame is due. A window and the
// headless driver each supply one. Main thread only, but for wake().
namespace engine {
class Engine;
}

namespace desktop {

class HostDevice {
 public:
  virtual ~HostDevice() = default;
  // Delivers pending input to the engine; false once the user asked to close the program.
  virtual bool pumpInput(engine::Engine& engine) = 0;
  // Returns when the next frame, `interval` seconds after the last, is due; or, when nothing
  // needs drawing for `idle` seconds, when input comes or that time is up.
  virtual void waitForNextFrame(double interval, double idle) = 0;
  // The frame time of the frame about to run, in seconds.
  virtual double frameTime(double interval) = 0;
  // Ends a waitForNextFrame under way at once. Any thread: the stop signals' watch calls it.
  virtual void wake() {}
  // Whether wake() comes with every stop signal; without it a wait must look for one often.
  virtual void setWokenBySignals(bool) {}
};

}  // namespace desktop
