#pragma once
// What the host's frame loop needs from the device it runs on: the user's input since the last
// frame, delivered to the engine, and the wait until the next frame is due. A window and the
// headless driver each supply one. Main thread only.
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
};

}  // namespace desktop
