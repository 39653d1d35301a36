#include "engine/audio/AudioBackend.h"
#include "engine/backends/Backends.h"
#include "engine/backends/headless/HeadlessWebViewBackend.h"
#include "engine/backends/headless/TableHttpTransport.h"
#include "engine/platform/Clock.h"
#include "engine/render/RenderBackend.h"

namespace engine::backends {

Backends headless(std::unique_ptr<RenderBackend> renderer, long long epochSeconds) {
  Backends table;
  table.renderer = std::move(renderer);
  // Audio stays empty: the audio engine makes its HeadlessAudioBackend on first use, so a run
  // that plays nothing never opens the (dummy) mixer device.
  table.http = std::make_unique<TableHttpTransport>();
  table.webView = std::make_unique<HeadlessWebViewBackend>();
  table.clock = std::make_unique<FrameClock>(epochSeconds);
  return table;
}

}  // namespace engine::backends
