#pragma once
// Picks a picture's numbered dots from its drawing: along the outer outline of the opaque
// silhouette, at the corners and extremes that carry the shape, numbered clockwise from the
// bottom-most (then left-most) point, snapped to tenths of a cell and at least the minimum
// spacing apart. Deterministic: the same picture always gives the same dots. Any thread.
#include <string>
#include <vector>

#include "tools/assetgen/DotGrid.h"
#include "tools/assetgen/Raster.h"

namespace assetgen {

struct TraceResult {
  std::vector<GridPoint> dots;  // in number order
  std::string problem;          // empty on success
  std::string note;             // for the reviewer: where the tracing fell short of its aims
  bool ok() const { return problem.empty(); }
};

class DotTracer {
 public:
  // How far from the drawing's own edge a dot may be picked, in pixels, before snapping.
  static constexpr double kPickTolerancePx = 2.5;
  // Notches and gaps up to about twice this wide are closed before the outline is followed.
  static constexpr int kDetailRadiusPx = 12;

  // The least share of the drawing (intersection over union) that the dots' polygon must keep
  // when thin parts are traced once; below it they are traced along both sides.
  static constexpr double kShapeOverlapFloor = 0.70;

  // `picture` is a finished 800 x 480 picture; `count` the catalogue's number of dots.
  static TraceResult trace(const Raster& picture, int count);
};

}  // namespace assetgen
