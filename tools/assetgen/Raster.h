#pragma once
// An RGBA8 picture with straight alpha, rows top to bottom: what the generator renders into,
// measures and writes. Plain value type; any thread, one owner.
#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

class Raster {
 public:
  Raster() = default;
  // A transparent picture of the given size.
  Raster(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return pixels_.empty(); }
  uint8_t* pixel(int x, int y) { return &pixels_[(static_cast<size_t>(y) * width_ + x) * 4]; }
  const uint8_t* pixel(int x, int y) const {
    return &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  }
  uint8_t alpha(int x, int y) const { return pixel(x, y)[3]; }
  std::vector<uint8_t>& pixels() { return pixels_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }

  // Draws `src` with its top-left corner at (x, y), "over" compositing, clipped to this picture.
  void blendOver(const Raster& src, int x, int y);

  // PNG bytes (8-bit RGBA, fixed compression, no time chunk): the same pixels give the same bytes.
  std::vector<uint8_t> encodePng() const;
  // Writes the PNG through a temporary file and a rename; false with one log line on failure.
  bool savePng(const std::string& path) const;
  // Decodes any PNG to RGBA8; false (and the raster left empty) with one log line on failure.
  bool loadPng(const std::string& path);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> pixels_;
};

}  // namespace assetgen
