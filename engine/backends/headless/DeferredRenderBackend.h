#pragma once
// A headless backend that records each frame's draw calls and rasterises the last finished
// frame only when it is read. Scripted runs draw thousands of frames and look at a handful,
// so this keeps a headless frame as cheap as building its draw calls, while a screenshot
// still shows exactly what the frame drew. The textures a recorded frame uses stay alive
// until the next frame replaces the recording, so a texture freed right after the frame is
// still there for the screenshot. Main thread only.
#include <memory>
#include <vector>

#include "engine/render/RenderBackend.h"

namespace engine {

class DeferredRenderBackend : public RenderBackend {
 public:
  // Rasterises through `rasteriser` (which must not be used directly afterwards).
  explicit DeferredRenderBackend(std::unique_ptr<RenderBackend> rasteriser);
  ~DeferredRenderBackend() override;

  int frameWidth() const override;
  int frameHeight() const override;
  std::unique_ptr<BackendTexture> createTexture(int width, int height, const uint8_t* rgba) override;
  std::unique_ptr<BackendTexture> adoptTexture(Image&& image) override;
  void beginFrame(uint8_t r, uint8_t g, uint8_t b) override;
  void drawTriangles(const BackendTexture* texture, std::span<const RenderVertex> vertices,
                     std::span<const uint32_t> indices) override;
  void endFrame() override;
  // Rasterises the frame finished by the last endFrame (once; later reads reuse it).
  bool readFrame(Image& out) override;

 private:
  struct Frame;
  void rasterise(const Frame& frame);

  std::unique_ptr<RenderBackend> rasteriser_;
  std::unique_ptr<Frame> drawing_;
  std::unique_ptr<Frame> finished_;
  bool finishedRasterised_ = true;  // nothing recorded yet: the rasteriser's own first frame stands
};

}  // namespace engine
