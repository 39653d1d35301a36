#pragma once
// The headless driver as the host's device: no input of its own (a script supplies it) and no
// waiting, so frames follow each other at once, each a frame interval of frame time (the host
// core's stepped pace), whether or not anything moves.
// Main thread only.
#include "desktop/HostDevice.h"

namespace desktop {

class HeadlessDevice : public HostDevice {
 public:
  std::vector<engine::WindowEvent> pollInput() override { return {}; }
  void wait(const host::FramePacer::Next&, double) override {}
};

}  // namespace desktop
