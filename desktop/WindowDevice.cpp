#include "desktop/WindowDevice.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "desktop/StopSignals.h"
#include "engine/app/Engine.h"
#include "engine/render/SdlWindow.h"

namespace desktop {

using engine::WindowEvent;

WindowDevice::WindowDevice(engine::SdlWindow& window) : window_(window), lastFrame_(std::chrono::steady_clock::now()) {}

bool WindowDevice::pumpInput(engine::Engine& engine) {
  bool open = true;
  for (const WindowEvent& event : window_.pollEvents()) {
    switch (event.kind) {
      case WindowEvent::Kind::PointerDown: engine.touch(engine::TouchPhase::Began, event.x, event.y); break;
      case WindowEvent::Kind::PointerMove: engine.touch(engine::TouchPhase::Moved, event.x, event.y); break;
      case WindowEvent::Kind::PointerUp: engine.touch(engine::TouchPhase::Ended, event.x, event.y); break;
      case WindowEvent::Kind::PointerCancel: engine.touch(engine::TouchPhase::Cancelled, event.x, event.y); break;
      case WindowEvent::Kind::Back: engine.keyReleased(engine::kKeyBack); break;
      case WindowEvent::Kind::Minimised: engine.enterBackground(); break;
      case WindowEvent::Kind::Restored: engine.enterForeground(); break;
      case WindowEvent::Kind::Close: open = false; break;
    }
  }
  return open;
}

namespace {
// The longest sleep while nothing moves: work that arrives without input (a finished download)
// is still seen within it. While the frame loop is stopped only leaving the background matters.
constexpr double kLongestIdleWait = 0.25;
constexpr double kLongestStoppedWait = 1.0;
constexpr double kSignalSlice = 0.1;
// A frame is never longer than this: a process suspended for a while must not fast-forward
// every animation on its return.
constexpr double kLongestFrame = 0.25;
}  // namespace

double WindowDevice::frameTime(double interval) {
  const auto now = std::chrono::steady_clock::now();
  const double elapsed = std::chrono::duration<double>(now - lastStart_).count();
  lastStart_ = now;
  if (!started_) {
    started_ = true;
    return interval;
  }
  return std::min(elapsed, kLongestFrame);
}

void WindowDevice::waitForNextFrame(double interval, double idle) {
  using Clock = std::chrono::steady_clock;
  if (idle > interval) {
    // In slices: SDL resumes its wait after a signal, and a stop signal must end the run soon.
    double left = std::isinf(idle) ? kLongestStoppedWait : std::min(idle, kLongestIdleWait);
    while (left > 0 && !StopSignals::received()) {
      const double slice = std::min(left, kSignalSlice);
      if (window_.waitForEvent(slice)) break;
      left -= slice;
    }
    lastFrame_ = Clock::now();
    return;
  }
  const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
  const auto due = lastFrame_ + step;
  const auto now = Clock::now();
  if (due > now) {
    std::this_thread::sleep_until(due);
    lastFrame_ = due;
  } else {
    // Late (a slow frame, a suspended process): start the rhythm afresh rather than racing to catch up.
    lastFrame_ = now;
  }
}

}  // namespace desktop
