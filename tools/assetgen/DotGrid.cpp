#include "tools/assetgen/DotGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace assetgen {

PixelPoint DotGrid::toPixel(GridPoint p) {
  return {p.x * cellWidth(), kPictureHeight - p.y * cellHeight()};
}

GridPoint DotGrid::toGrid(PixelPoint p) {
  return {p.x / cellWidth(), (kPictureHeight - p.y) / cellHeight()};
}

GridPoint DotGrid::snap(GridPoint p) {
  auto tenth = [](double v) { return std::round(v * 10.0) / 10.0; };
  return {std::clamp(tenth(p.x), kMinX, kMaxX), std::clamp(tenth(p.y), kMinY, kMaxY)};
}

double DotGrid::distance(GridPoint a, GridPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

std::vector<std::string> DotGrid::ruleViolations(const std::vector<GridPoint>& dots, int count) {
  std::vector<std::string> out;
  char line[160];
  if (static_cast<int>(dots.size()) != count) {
    std::snprintf(line, sizeof line, "%zu dots, the catalogue says %d", dots.size(), count);
    out.emplace_back(line);
  }
  const double eps = 1e-6;
  for (size_t i = 0; i < dots.size(); ++i) {
    const GridPoint& d = dots[i];
    if (d.x < kMinX - eps || d.x > kMaxX + eps || d.y < kMinY - eps || d.y > kMaxY + eps) {
      std::snprintf(line, sizeof line, "dot %zu (%g, %g) outside x %g..%g, y %g..%g", i + 1, d.x,
                    d.y, kMinX, kMaxX, kMinY, kMaxY);
      out.emplace_back(line);
    }
    if (std::fabs(d.x * 10 - std::round(d.x * 10)) > 1e-4 ||
        std::fabs(d.y * 10 - std::round(d.y * 10)) > 1e-4) {
      std::snprintf(line, sizeof line, "dot %zu (%g, %g) not in whole tenths", i + 1, d.x, d.y);
      out.emplace_back(line);
    }
    for (size_t j = i + 1; j < dots.size(); ++j)
      if (distance(d, dots[j]) < kMinSpacing - eps) {
        std::snprintf(line, sizeof line, "dots %zu and %zu only %.2f cells apart", i + 1, j + 1,
                      distance(d, dots[j]));
        out.emplace_back(line);
      }
  }
  return out;
}

}  // namespace assetgen
