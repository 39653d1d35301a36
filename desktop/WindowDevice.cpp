#include "desktop/WindowDevice.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "desktop/StopSignals.h"
#include "engine/app/Engine.h"
#include "engine/render/SdlWindow.h"

namespace desktop {

using engine::WindowEvent;

WindowDevice::WindowDevice(engine::SdlWindow& window)
    : window_(window), lastFrame_(std::chrono::steady_clock::now()) {}

void WindowDevice::wake() { window_.wake(); }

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
// is still seen within it. While the frame loop is stopped only input matters.
constexpr double kLongestIdleWait = 0.25;
// How often a wait looks for a stop signal when no watch can end it.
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
  const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
  if (idle > interval) {
    double wait = std::isinf(idle) ? idle : std::min(idle, kLongestIdleWait);
    if (!wokenBySignals_) wait = std::min(wait, kSignalSlice);
    if (StopSignals::received() || !window_.waitForEvent(wait)) {
      lastFrame_ = Clock::now();
      return;
    }
    // Input: its frame comes in the next frame's slot, and the moves until then come with it.
    const auto due = lastFrame_ + step;
    const auto now = Clock::now();
    if (due > now) std::this_thread::sleep_until(due);
    lastFrame_ = std::max(due, now);
    return;
  }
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
