#pragma once
// The desktop window as the host's device: mouse as one finger, Escape as the back key,
// minimise and restore as background and foreground, closing as the end of the program;
// frames paced in real time, and none while nothing moves (the process then sleeps until
// input, a finished transfer, the next timer or a stop signal). Input never starts a frame
// sooner than a frame interval after the last one: the moves of a finger in between make one
// frame. Main thread only, but for wake().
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
  std::vector<engine::WindowEvent> pollInput() override;
  void wait(const host::FramePacer::Next& next, double interval) override;
  void wake() override;
  void setWokenBySignals(bool woken) override { wokenBySignals_ = woken; }

 private:
  engine::SdlWindow& window_;
  std::chrono::steady_clock::time_point lastFrame_;  // when the last frame was due
  bool wokenBySignals_ = false;
};

}  // namespace desktop
