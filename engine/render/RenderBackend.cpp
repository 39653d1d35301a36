/*
 * Numbers textures from one atomic counter whose first value is 1, so 0 stays free for colour-only
 * draws, and uploads adopted images by copy.
 */
#include "engine/render/RenderBackend.h"

#include <atomic>

#include "engine/image/Image.h"

namespace engine {

BackendTexture::BackendTexture() {
  static std::atomic<uint64_t> next{0};
  serial_ = ++next;
}

std::unique_ptr<BackendTexture> RenderBackend::adoptTexture(Image&& image) {
  return createTexture(image.width(), image.height(), image.pixels().data());
}

}  // namespace engine
