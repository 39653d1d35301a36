/*
 * Hands out textures that hold nothing but their dimensions, and reduces each draw call to an
 * addition to a running triangle count.
 */
#include "NullRenderBackend.h"

namespace {

class SizeOnlyTexture : public engine::BackendTexture {
 public:
  SizeOnlyTexture(int width, int height) : width_(width), height_(height) {}
  int width() const override { return width_; }
  int height() const override { return height_; }

 private:
  int width_;
  int height_;
};

}  // namespace

std::unique_ptr<engine::BackendTexture> NullRenderBackend::createTexture(int width, int height, const uint8_t*) {
  return std::make_unique<SizeOnlyTexture>(width, height);
}

void NullRenderBackend::drawTriangles(const engine::BackendTexture*, std::span<const engine::RenderVertex>,
                                      std::span<const uint32_t> indices) {
  // Three indices make one triangle, so a call with 12 indices adds 4.
  triangles_ += static_cast<long>(indices.size() / 3);
}
