/*
 * Wraps an image uploaded to the render backend in a Texture and reports its size in points. The
 * image is handed over to the backend, and the Texture then owns the backend's handle.
 */
#include "engine/render/DisplayMetrics.h"
#include "engine/textures/Texture.h"

#include <new>

#include "engine/base/Log.h"
#include "engine/image/Image.h"

namespace engine {

Texture* Texture::create(RenderBackend& backend, Image image, const std::string& path, int logicalWidth,
                         int logicalHeight) {
  const char* label = path.empty() ? "<generated>" : path.c_str();
  if (image.empty()) {
    ENGINE_LOGE("texture", "no pixels to upload for %s", label);
    return nullptr;
  }
  // Read before the image is moved away, as both the log line and the fallback size need them.
  const int width = image.width();
  const int height = image.height();
  std::unique_ptr<BackendTexture> uploaded = backend.adoptTexture(std::move(image));
  if (!uploaded) {
    ENGINE_LOGE("texture", "the renderer refused %s (%dx%d)", label, width, height);
    return nullptr;
  }
  return autoreleasedIfInitialised(new (std::nothrow) Texture(), [&](Texture& texture) {
    texture.backend_ = std::move(uploaded);
    // A logical size of zero or less means the image's own pixel size.
    texture.width_ = logicalWidth > 0 ? logicalWidth : width;
    texture.height_ = logicalHeight > 0 ? logicalHeight : height;
    texture.path_ = path;
    return true;
  });
}

Texture::~Texture() = default;

Size Texture::sizeInPoints() const {
  // At a factor of 2, a width of 200 gives 100 points.
  float factor = DisplayMetrics::current().contentScaleFactor;
  return {static_cast<float>(width_) / factor, static_cast<float>(height_) / factor};
}

}  // namespace engine
