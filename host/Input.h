#pragma once
// What the platform said, into the engine's queue: one translation for the window's events,
// the page's (through the same SDL window and the tab's visibility) and a script's. Pointer
// events are one finger in frame pixels; Minimised and Restored stand for the app leaving and
// returning to the foreground (a minimised window, a hidden tab, a script's background line).
// Main thread only.
#include <vector>

#include "engine/backends/sdl/SdlWindow.h"

namespace engine {
class Engine;
}

namespace host {

// Queues `event` for the engine's next frame; false for Close, which queues nothing: the host
// decides whether the program ends (a page cannot be closed from inside).
bool deliver(engine::Engine& engine, const engine::WindowEvent& event);
// Each in order; false when one of them was Close (the ones after it are still queued).
bool deliver(engine::Engine& engine, const std::vector<engine::WindowEvent>& events);
// Whether the events bring the app back to the foreground.
bool returnsToForeground(const std::vector<engine::WindowEvent>& events);

}  // namespace host
