#include "desktop/WindowDevice.h"

#include <algorithm>
#include <thread>

#include "desktop/StopSignals.h"
#include "engine/backends/sdl/SdlWindow.h"

namespace desktop {
namespace {
// How often a wait looks for a stop signal when no watch can end it.
constexpr double kSignalSlice = 0.1;
}  // namespace

WindowDevice::WindowDevice(engine::SdlWindow& window)
    : window_(window), lastFrame_(std::chrono::steady_clock::now()) {}

void WindowDevice::wake() { window_.wake(); }

std::vector<engine::WindowEvent> WindowDevice::pollInput() { return window_.pollEvents(); }

void WindowDevice::wait(const host::FramePacer::Next& next, double interval) {
  using Clock = std::chrono::steady_clock;
  using Kind = host::FramePacer::Next::Kind;
  const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
  if (next.kind != Kind::Frame) {
    double seconds = next.seconds;
    if (!wokenBySignals_) seconds = std::min(seconds, kSignalSlice);
    if (StopSignals::received() || !window_.waitForEvent(seconds)) {
      lastFrame_ = Clock::now();
      return;
    }
    // Woken: its frame comes in the next frame's slot, and the moves until then come with it.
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
