#pragma once
// Which backend draws into a window, chosen once at start-up. Where a real GPU is present,
// SDL's accelerated renderer; where there is none (no GPU device, or an OpenGL that only
// emulates one on the CPU), the engine's own rasteriser presenting through the window surface,
// which never loads OpenGL when no GPU device exists. DOTGAME_RENDERER=accelerated or
// =software overrides the choice. Main thread only.
#include <memory>

#include "engine/render/RenderBackend.h"

namespace engine {

class SdlWindow;

// Null, with a log line, when neither can draw into the window. The window must outlive it.
std::unique_ptr<RenderBackend> createWindowRenderBackend(SdlWindow& window);

}  // namespace engine
