#pragma once
// The headless backend: draws every frame in software into an RGBA8 framebuffer of a fixed
// size, with the blending, sampling and fill rule that RenderBackend states:
//  - a pixel belongs to a triangle when its centre lies inside it, or on a top or left edge,
//    so triangles sharing an edge cover each pixel along it exactly once;
//  - textures are sampled bilinearly at the pixel centre, clamped to the edge texels;
//  - vertex colours are interpolated across the triangle.
// A textured triangle with one colour that was prepared (see prepare) takes the texels it samples
// at its pixels from those worked out ahead, which are the ones it would sample.
// A window that shows it may redraw only part of a frame: with clip rectangles set, a frame
// clears and draws only inside them, and in the retained mode the pixels outside stay those of
// the frame before (one buffer, no swap). A pixel drawn under a clip is exactly the pixel a
// whole frame would have drawn.
// Main thread only.
#include <vector>

#include "engine/render/RenderBackend.h"

namespace engine {

class SoftwareRenderBackend : public RenderBackend {
 public:
  // Both sides at least 1 pixel.
  SoftwareRenderBackend(int width, int height);

  int frameWidth() const override { return width_; }
  int frameHeight() const override { return height_; }

  // Copies the pixels; never null for a valid size.
  std::unique_ptr<BackendTexture> createTexture(int width, int height, const uint8_t* rgba) override;
  // Keeps the picture's own buffer: no copy.
  std::unique_ptr<BackendTexture> adoptTexture(Image&& image) override;

  void beginFrame(uint8_t r, uint8_t g, uint8_t b) override;
  // Out-of-range indices make the whole call a programmer error (nothing drawn); triangles
  // with vertices beyond +-1e6 pixels or not finite are skipped.
  void drawTriangles(const BackendTexture* texture, std::span<const RenderVertex> vertices,
                     std::span<const uint32_t> indices) override;
  void endFrame() override;

  // The frame finished by the last endFrame (opaque black before the first one).
  bool readFrame(Image& out) override;

  // The frame being drawn, width * height * 4 bytes; for tests and benchmarks.
  const std::vector<uint8_t>& drawingPixels() const { return back_; }

  // Retained: one buffer that each frame draws over, read back as it stands. Off by default.
  void setRetained(bool retained);
  // The rectangles (within the frame, not overlapping) that the next frames clear and draw;
  // empty for the whole frame.
  void setClip(std::vector<PixelRect> rects) { clip_ = std::move(rects); }

  // Triangles that coming frames will likely draw in this very place, with colours of their
  // own (a picture drawn transparent until it fades in): the texels they sample at each pixel
  // are worked out ahead, at most about `budget` pixels now, and kept with the texture (a few
  // triangles each), so that drawing one is a blend of rows whatever its colour. Triangles
  // asked for once only are passed over: a moving picture would start anew every frame.
  // Returns the pixels worked out.
  size_t prepare(const BackendTexture* texture, std::span<const RenderVertex> vertices,
                 std::span<const uint32_t> indices, size_t budget);
  // Pixels worked out by prepare so far; for tests.
  size_t presampledPixels() const { return presampledPixels_; }
  // Tiles of texels kept so far for triangles drawn again and again under clips; for tests.
  size_t keptTiles() const { return keptTiles_; }

 private:
  int width_;
  int height_;
  bool retained_ = false;
  std::vector<PixelRect> clip_;
  std::vector<uint8_t> back_;   // drawn into between beginFrame and endFrame
  std::vector<uint8_t> front_;  // the last finished frame
  uint64_t frames_ = 0;          // finished frames, to tell which samples were used last
  size_t presampledPixels_ = 0;
  size_t keptTiles_ = 0;
};

}  // namespace engine
