#pragma once
// The browser as a platform: one factory that fills the engine's table of backends.
#include <memory>

#include "engine/backends/Backends.h"

namespace engine {
class RenderBackend;
}

namespace engine::backends {

// `renderer` draws on the page's canvas (WebGL). Sound through the browser's audio, opened
// once the first frame is up (DeferredAudioBackend; it starts with the player's first touch,
// and is silent when the page gets none: `degraded` is never set, as that is known only later),
// with music that may arrive after it is asked for; HTTP over fetch(), the more-games page in a
// new tab and the system clock.
Backends browser(std::unique_ptr<RenderBackend> renderer);

}  // namespace engine::backends
