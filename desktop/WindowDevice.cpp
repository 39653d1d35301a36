#include "desktop/WindowDevice.h"

#include <thread>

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

void WindowDevice::waitForNextFrame(double interval) {
  using Clock = std::chrono::steady_clock;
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
