#pragma once
// The headless driver as the host's device: no input of its own (a script supplies it) and no
// waiting, so frames follow each other at once at exactly the frame interval of frame time,
// whether or not anything moves.
// Main thread only.
#include "desktop/HostDevice.h"

namespace desktop {

class HeadlessDevice : public HostDevice {
 public:
  bool pumpInput(engine::Engine&) override { return true; }
  void waitForNextFrame(double, double) override {}
  double frameTime(double interval) override { return interval; }
};

}  // namespace desktop
