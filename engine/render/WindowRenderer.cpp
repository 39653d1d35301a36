/*
 * Chooses the backend for a window from DOTGAME_RENDERER, the presence of a GPU render node and
 * what the accelerated backend reports about itself. Drawing in software is the fallback whenever
 * the accelerated path is ruled out or fails.
 */
#include "engine/render/WindowRenderer.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/base/Log.h"
#include "engine/render/SdlRenderBackend.h"
#include "engine/render/SurfaceRenderBackend.h"

namespace engine {
namespace {

constexpr const char* kTag = "render";

// A GPU the kernel drives shows up as a render node; without one any OpenGL is emulated.
bool hasGpuDevice() {
  std::error_code error;
  // With an error code passed in, a missing or unreadable directory gives an empty iteration
  // instead of an exception, and so counts as no GPU.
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

std::unique_ptr<RenderBackend> createWindowRenderBackend(SdlWindow& window) {
  const char* env = std::getenv("DOTGAME_RENDERER");
  const std::string wanted = env ? env : "";
  if (wanted == "software") return software(window);
  // Any other non-empty value skips this test and tries the accelerated backend, which is then
  // still turned down if it emulates a GPU.
  if (wanted.empty() && !hasGpuDevice()) return software(window);

  std::unique_ptr<SdlRenderBackend> accelerated = SdlRenderBackend::create(window);
  if (accelerated && (wanted == "accelerated" || !accelerated->emulatesGpu())) {
    ENGINE_LOGI(kTag, "drawing with %s", accelerated->describe().c_str());
    return accelerated;
  }
  if (accelerated) ENGINE_LOGI(kTag, "%s emulates a GPU; drawing in software", accelerated->describe().c_str());
  // SDL does not allow a renderer and a window surface on the same window, so the accelerated
  // backend has to go first.
  accelerated.reset();
  return software(window);
}

}  // namespace engine
