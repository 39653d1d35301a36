#pragma once
// A binary mask of a picture's drawing and the few morphological steps the dot tracer and the
// checks need. Plain value type; any thread.
#include <cstdint>
#include <vector>

#include "tools/assetgen/DotGrid.h"
#include "tools/assetgen/Raster.h"

namespace assetgen {

class Silhouette {
 public:
  // Alpha above this counts as drawn: the half-covered line is the drawing's edge.
  static constexpr int kAlphaThreshold = 127;

  Silhouette() = default;
  Silhouette(int width, int height);
  static Silhouette fromAlpha(const Raster& raster, int threshold = kAlphaThreshold);

  int width() const { return width_; }
  int height() const { return height_; }
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_ && cells_[index(x, y)] != 0;
  }
  void set(int x, int y, bool on) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) cells_[index(x, y)] = on ? 1 : 0;
  }
  int area() const;

  // Dilation then erosion by a disc: gaps narrower than about 2 * radius close.
  Silhouette closed(int radius) const;
  // Background that the border cannot reach becomes drawn.
  Silhouette holesFilled() const;
  // The parts covering at least `minShare` of the drawn area, joined to each other by
  // straight bridges `bridgeWidth` pixels thick between their nearest points; smaller parts are
  // dropped. The outer outline of the result is one loop.
  Silhouette joined(double minShare, int bridgeWidth) const;
  // The mask the tracer follows and the overlap figure compares with: closed, joined, filled.
  static Silhouette forTracing(const Raster& picture);

  // Distance in pixels from a point to the nearest drawn/undrawn edge of this mask (pixel
  // centres on either side, less half a pixel). Searches at most `limit` pixels away and
  // returns `limit` when nothing is nearer.
  double edgeDistance(PixelPoint p, double limit) const;
  // For every pixel, the squared distance to the nearest edge pixel (a drawn pixel with an
  // undrawn 4-neighbour).
  std::vector<float> edgeDistanceField() const;

  // Intersection over union of this mask with the polygon through `dots` (even-odd fill).
  double overlap(const std::vector<GridPoint>& dots) const;

 private:
  size_t index(int x, int y) const { return static_cast<size_t>(y) * width_ + x; }
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> cells_;
};

}  // namespace assetgen
