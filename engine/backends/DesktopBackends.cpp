/*
 * Fills the backend table for a desktop run, taking over the renderer it is given and opening the
 * sound device at once. Without a device the headless output stands in and `degraded` is set; the
 * other services have no such fallback here.
 */
#include "engine/audio/HeadlessAudioBackend.h"
#include "engine/audio/SdlMixerAudioBackend.h"
#include "engine/backends/Backends.h"
#include "engine/base/Log.h"
#include "engine/net/CurlHttpTransport.h"
#include "engine/platform/Clock.h"
#include "engine/render/RenderBackend.h"
#include "engine/webview/DesktopWebViewBackend.h"

namespace engine::backends {

Backends desktop(std::unique_ptr<RenderBackend> renderer, const AppIdentity& identity) {
  Backends table;
  table.renderer = std::move(renderer);
  std::string noDevice;
  // Passing noDevice collects the reason, so it appears within the warning below.
  if (auto device = SdlMixerAudioBackend::create(&noDevice)) {
    table.audio = std::move(device);
  } else {
    // No sound card: the game goes on silently, each sound still checked.
    ENGINE_LOGW("audio", "no sound device (%s); playing without sound", noDevice.c_str());
    table.audio = std::make_unique<HeadlessAudioBackend>();
    table.degraded = true;
  }
  // The default identity gives "app/0".
  table.http = std::make_unique<CurlHttpTransport>(HttpClientLimits{}, identity.name + "/" + identity.version);
  table.webView = std::make_unique<DesktopWebViewBackend>();
  table.clock = std::make_unique<SystemClock>();
  return table;
}

}  // namespace engine::backends
