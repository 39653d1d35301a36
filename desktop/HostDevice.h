#pragma once
// What the host's frame loop needs from the device it runs on: the user's input since the last
// frame, and the wait until the next frame is due. A window and the headless driver each supply
// one; the loop itself and the rule for how long to wait are the host core's. Main thread only,
// but for wake().
#include <vector>

#include "engine/backends/sdl/SdlWindow.h"
#include "host/FramePacer.h"

namespace desktop {

class HostDevice {
 public:
  virtual ~HostDevice() = default;
  // What the user did since the last call, in order.
  virtual std::vector<engine::WindowEvent> pollInput() = 0;
  // Returns when the frame after `next` is due: the next slot of the frame `interval`, or, for a
  // sleep or a wait, when the time is up or the device is woken (its frame then in the next slot).
  virtual void wait(const host::FramePacer::Next& next, double interval) = 0;
  // Ends a wait under way at once. Any thread: the stop signals' watch calls it.
  virtual void wake() {}
  // Whether wake() comes with every stop signal; without it a wait must look for one often.
  virtual void setWokenBySignals(bool) {}
};

}  // namespace desktop
