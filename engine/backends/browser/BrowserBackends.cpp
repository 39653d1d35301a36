/*
 * Fills the backend table for a browser run around the renderer it is given. Sound is handed over
 * as a recipe rather than an open device, and the other services are made directly.
 */
#include "engine/backends/browser/BrowserBackends.h"

#include "engine/backends/browser/BrowserWebViewBackend.h"
#include "engine/backends/browser/DeferredAudioBackend.h"
#include "engine/backends/browser/FetchHttpTransport.h"
#include "engine/backends/headless/HeadlessAudioBackend.h"
#include "engine/backends/sdl/SdlMixerAudioBackend.h"
#include "engine/base/Log.h"
#include "engine/platform/Clock.h"
#include "engine/render/RenderBackend.h"

namespace engine::backends {

Backends browser(std::unique_ptr<RenderBackend> renderer) {
  Backends table;
  table.renderer = std::move(renderer);
  // The lambda captures nothing, so it can run long after this function returns. Its return type
  // is spelled out because the two returns yield different pointer types.
  table.audio = std::make_unique<DeferredAudioBackend>([]() -> std::unique_ptr<AudioBackend> {
    if (std::unique_ptr<AudioBackend> output = SdlMixerAudioBackend::create()) return output;
    ENGINE_LOGW("audio", "the browser gives the page no sound; playing without sound");
    return std::make_unique<HeadlessAudioBackend>();
  });
  table.http = std::make_unique<FetchHttpTransport>();
  table.webView = std::make_unique<BrowserWebViewBackend>();
  table.clock = std::make_unique<SystemClock>();
  return table;
}

}  // namespace engine::backends
