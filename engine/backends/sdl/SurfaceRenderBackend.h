#pragma once
// The window backend for machines without a real GPU: the engine's own rasteriser draws into
// a frame of the window's launch size, and only the pixels that changed since the last frame
// are drawn again and copied into SDL's window surface (shared memory with the X server, no
// OpenGL). A frame in which nothing changed draws and presents nothing. In full screen the
// frame is scaled to fit, as with the accelerated backend. Main thread only.
#include <memory>

#include "engine/render/FrameRecord.h"
#include "engine/render/SoftwareRenderBackend.h"

struct SDL_Surface;

namespace engine {

class SdlWindow;

class SurfaceRenderBackend : public RenderBackend {
 public:
  // Null, with one log line under "render", when the window has no surface.
  // The window must outlive the backend.
  static std::unique_ptr<SurfaceRenderBackend> create(SdlWindow& window);

  int frameWidth() const override { return pixels_.frameWidth(); }
  int frameHeight() const override { return pixels_.frameHeight(); }
  std::unique_ptr<BackendTexture> createTexture(int width, int height, const uint8_t* rgba) override;
  std::unique_ptr<BackendTexture> adoptTexture(Image&& image) override;
  void beginFrame(uint8_t r, uint8_t g, uint8_t b) override;
  void drawTriangles(const BackendTexture* texture, std::span<const RenderVertex> vertices,
                     std::span<const uint32_t> indices) override;
  void endFrame() override;
  bool readFrame(Image& out) override;

  // The rectangles the last frame drew again (empty when it drew nothing); for tests.
  const std::vector<PixelRect>& lastChanged() const { return frames_.changed(); }

 private:
  explicit SurfaceRenderBackend(SdlWindow& window);
  void present();

  SdlWindow& window_;
  SoftwareRenderBackend pixels_;
  RetainedFrame frames_;
  SDL_Surface* surface_ = nullptr;  // the window surface the last present went to
  int surfaceWidth_ = 0, surfaceHeight_ = 0;
};

}  // namespace engine
