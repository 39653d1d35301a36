#pragma once
// The desktop window as the host's device: mouse as one finger, Escape as the back key,
// minimise and restore as background and foreground, closing as the end of the program;
// frames paced in real time, frame time from the clock, and no frames while nothing moves
// (the process then sleeps until input or the next timer, and while the frame loop is stopped
// until input or a stop signal). Input never starts a frame sooner than a frame interval after
// the last one: the moves of a finger in between make one frame. Main thread only.
#include <chrono>

#include "desktop/HostDevice.h"

namespace engine {
class SdlWindow;
}

namespace desktop {

class WindowDevice : public HostDevice {
 public:
  // The window must outlive the device.
  explicit WindowDevice(engine::SdlWindow& window);
  bool pumpInput(engine::Engine& engine) override;
  void waitForNextFrame(double interval, double idle) override;
  double frameTime(double interval) override;
  void wake() override;
  void setWokenBySignals(bool woken) override { wokenBySignals_ = woken; }

 private:
  engine::SdlWindow& window_;
  std::chrono::steady_clock::time_point lastFrame_;  // when the last frame was due
  std::chrono::steady_clock::time_point lastStart_;  // when the last frame started
  bool started_ = false;
  bool wokenBySignals_ = false;
};

}  // namespace desktop
