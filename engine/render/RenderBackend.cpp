#include "engine/render/RenderBackend.h"

#include "engine/image/Image.h"

namespace engine {

std::unique_ptr<BackendTexture> RenderBackend::adoptTexture(Image&& image) {
  return createTexture(image.width(), image.height(), image.pixels().data());
}

}  // namespace engine
