#pragma once
// The contract between the scene graph, which turns nodes into triangles, and a backend that
// draws them: a real window (SDL_Renderer geometry) or a headless software rasteriser.
// Everything drawn is a list of triangles, coloured or textured, blended with straight alpha:
//   out.rgb = src.rgb * src.a + dst.rgb * (1 - src.a), src = texel * vertex colour / 255.
// Main thread only.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace engine {

class Image;

// One vertex in framebuffer pixels (origin top left, y down), with its colour (straight alpha)
// and texture coordinates in 0..1 (ignored for untextured triangles).
struct RenderVertex {
  float x, y;
  uint8_t r, g, b, a;
  float u, v;
};

// A rectangle of framebuffer pixels, origin top left.
struct PixelRect {
  int x, y, width, height;
  bool operator==(const PixelRect&) const = default;
};

// A texture as the backend holds it. Created from RGBA8 pixels (straight alpha, rows top to bottom).
class BackendTexture {
 public:
  BackendTexture();
  virtual ~BackendTexture() = default;
  virtual int width() const = 0;   // pixels
  virtual int height() const = 0;  // pixels
  // Whether every texel is opaque; backends that cannot tell say false.
  virtual bool opaque() const { return false; }
  // Unique for the process's life, unlike the address: a texture made where a freed one was
  // is told apart from it.
  uint64_t serial() const { return serial_; }

 private:
  uint64_t serial_;
};

class RenderBackend {
 public:
  virtual ~RenderBackend() = default;

  // The drawable surface in pixels.
  virtual int frameWidth() const = 0;
  virtual int frameHeight() const = 0;

  // Null when the pixels cannot be uploaded (logs why).
  virtual std::unique_ptr<BackendTexture> createTexture(int width, int height, const uint8_t* rgba) = 0;
  // The same from a decoded picture that the caller gives up: a backend that keeps pixels in
  // memory takes the buffer over instead of copying it. By default it uploads a copy.
  virtual std::unique_ptr<BackendTexture> adoptTexture(Image&& image);

  // One frame: begin (clears to the colour), any number of draws in painter's order, end.
  virtual void beginFrame(uint8_t r, uint8_t g, uint8_t b) = 0;
  // Draws triangles; indices are taken three at a time. texture may be null (colour only).
  virtual void drawTriangles(const BackendTexture* texture, std::span<const RenderVertex> vertices,
                             std::span<const uint32_t> indices) = 0;
  virtual void endFrame() = 0;  // presents (window) or keeps the pixels (headless)

  // The last finished frame as RGBA8 pixels; false when the backend cannot read back.
  virtual bool readFrame(Image& out) = 0;
};

}  // namespace engine
