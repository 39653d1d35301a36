#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/backends/Backends.h"
#include "engine/backends/desktop/CurlHttpTransport.h"
#include "engine/backends/desktop/DesktopWebViewBackend.h"
#include "engine/backends/headless/HeadlessAudioBackend.h"
#include "engine/backends/sdl/SdlMixerAudioBackend.h"
#include "engine/backends/sdl/SdlRenderBackend.h"
#include "engine/backends/sdl/SdlWindow.h"
#include "engine/backends/sdl/SurfaceRenderBackend.h"
#include "engine/base/Log.h"
#include "engine/platform/Clock.h"
#include "engine/render/RenderBackend.h"

namespace engine::backends {
namespace {

constexpr const char* kTag = "render";

// A GPU the kernel drives shows up as a render node; without one any OpenGL is emulated.
bool hasGpuDevice() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

std::unique_ptr<RenderBackend> software(SdlWindow& window) {
  std::unique_ptr<RenderBackend> backend = SurfaceRenderBackend::create(window);
  if (backend) ENGINE_LOGI(kTag, "drawing in software into the window surface");
  return backend;
}

}  // namespace

std::unique_ptr<RenderBackend> windowRenderer(SdlWindow& window) {
  const char* env = std::getenv("DOTGAME_RENDERER");
  const std::string wanted = env ? env : "";
  if (wanted == "software") return software(window);
  if (wanted.empty() && !hasGpuDevice()) return software(window);

  std::unique_ptr<SdlRenderBackend> accelerated = SdlRenderBackend::create(window);
  if (accelerated && (wanted == "accelerated" || !accelerated->emulatesGpu())) {
    ENGINE_LOGI(kTag, "drawing with %s", accelerated->describe().c_str());
    return accelerated;
  }
  if (accelerated) ENGINE_LOGI(kTag, "%s emulates a GPU; drawing in software", accelerated->describe().c_str());
  accelerated.reset();
  return software(window);
}

Backends desktop(SdlWindow& window, const AppIdentity& identity) {
  Backends table;
  // First, so that a window nothing can draw into ends the run before any service speaks.
  table.renderer = windowRenderer(window);
  if (!table.renderer) return table;
  // A plain frame at once, before the sound device is looked for (trying the sound systems
  // without a card can take a tenth of a second) and while the splash picture is decoded.
  table.renderer->beginFrame(255, 255, 255);
  table.renderer->endFrame();
  std::string noDevice;
  if (auto device = SdlMixerAudioBackend::create(&noDevice)) {
    table.audio = std::move(device);
  } else {
    // No sound card: the game goes on silently, each sound still checked.
    ENGINE_LOGW("audio", "no sound device (%s); playing without sound", noDevice.c_str());
    table.audio = std::make_unique<HeadlessAudioBackend>();
    table.degraded = true;
  }
  // A finished transfer wakes the window, which sleeps while nothing moves.
  table.http = std::make_unique<CurlHttpTransport>(HttpClientLimits{}, identity.name + "/" + identity.version,
                                                   [&window] { window.wake(); });
  table.webView = std::make_unique<DesktopWebViewBackend>();
  table.clock = std::make_unique<SystemClock>();
  return table;
}

}  // namespace engine::backends
