#pragma once
// The outer outline of a mask as a closed loop of boundary pixel centres. Any thread.
#include <vector>

#include "tools/assetgen/DotGrid.h"
#include "tools/assetgen/Silhouette.h"

namespace assetgen {

class Outline {
 public:
  // The outline around the first drawn part met in reading order (Moore neighbour tracing),
  // clockwise as seen on screen, without repeating its first point. Empty for an empty mask.
  static std::vector<PixelPoint> trace(const Silhouette& mask);
  // Twice the signed area in picture pixels; positive when the loop runs clockwise on screen.
  static double signedArea2(const std::vector<PixelPoint>& loop);
};

}  // namespace assetgen
