/*
 * Turns window events into engine calls: pointer events become touches, Back a key release, and
 * minimising or restoring a move to the background or the foreground. Close makes no call and
 * comes back as false.
 */
#include "host/Input.h"

#include <algorithm>

#include "engine/app/Engine.h"

namespace host {

using engine::TouchPhase;
using engine::WindowEvent;

bool deliver(engine::Engine& engine, const WindowEvent& event) {
  switch (event.kind) {
    case WindowEvent::Kind::PointerDown: engine.touch(TouchPhase::Began, event.x, event.y); break;
    case WindowEvent::Kind::PointerMove: engine.touch(TouchPhase::Moved, event.x, event.y); break;
    case WindowEvent::Kind::PointerUp: engine.touch(TouchPhase::Ended, event.x, event.y); break;
    case WindowEvent::Kind::PointerCancel: engine.touch(TouchPhase::Cancelled, event.x, event.y); break;
    case WindowEvent::Kind::Back: engine.keyReleased(engine::kKeyBack); break;
    // The engine cancels a finger that is down itself, where it last was.
    case WindowEvent::Kind::Minimised: engine.enterBackground(); break;
    case WindowEvent::Kind::Restored: engine.enterForeground(); break;
    case WindowEvent::Kind::Close: return false;
  }
  return true;
}

bool deliver(engine::Engine& engine, const std::vector<WindowEvent>& events) {
  bool open = true;
  // The call stands to the left of && so that it runs for each event; with open first, a Close
  // would keep the later events from the engine.
  for (const WindowEvent& event : events) open = deliver(engine, event) && open;
  return open;
}

bool returnsToForeground(const std::vector<WindowEvent>& events) {
  return std::any_of(events.begin(), events.end(),
                     [](const WindowEvent& event) { return event.kind == WindowEvent::Kind::Restored; });
}

}  // namespace host
