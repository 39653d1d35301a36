#pragma once
// A picture uploaded to the render backend. Reference counted so sprites can share it; the
// backend texture is freed with the last reference. Main thread only.
#include <memory>
#include <string>

#include "engine/base/RefCounted.h"
#include "engine/image/Image.h"
#include "engine/math/Size.h"
#include "engine/render/RenderBackend.h"

namespace engine {

class Image;

class Texture : public RefCounted {
 public:
  // Uploads `image` through `backend`. Autoreleased; null (one log line naming `path`) when
  // the image is empty or the backend refuses it. `path` is the full path it came from, or
  // empty for generated pictures.
  // `logicalWidth` x `logicalHeight` is the size the texture counts as (its size in points
  // comes from it) when the pixels were shrunk for drawing; 0 for the image's own size.
  static Texture* create(RenderBackend& backend, Image image, const std::string& path, int logicalWidth = 0,
                         int logicalHeight = 0);

  const BackendTexture* backendTexture() const { return backend_.get(); }
  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  // Pixels divided by the scene manager's current content scale factor.
  Size sizeInPoints() const;
  const std::string& path() const { return path_; }

 private:
  Texture() = default;
  ~Texture() override;

  std::unique_ptr<BackendTexture> backend_;
  int width_ = 0;
  int height_ = 0;
  std::string path_;
};

}  // namespace engine
