/*
 * Converts between grid cells and picture pixels and checks lists of dots against the rules for a
 * picture. One segment test serves the search for crossing sides, and the rule check turns the
 * pairs found there, along with its own tests, into readable lines. Nothing is stored between
 * calls, so they can be made in any order.
 */
#include "tools/assetgen/DotGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace assetgen {

// Cells are 32 pixels square, so grid (1, 1) becomes pixel (32, 448).
PixelPoint DotGrid::toPixel(GridPoint p) {
  return {p.x * cellWidth(), kPictureHeight - p.y * cellHeight()};
}

GridPoint DotGrid::toGrid(PixelPoint p) {
  return {p.x / cellWidth(), (kPictureHeight - p.y) / cellHeight()};
}

GridPoint DotGrid::snap(GridPoint p) {
  // Rounding comes before clamping. The limits are whole tenths themselves, so the result stays
  // one: x 24.56 rounds to 24.6 and is then held at 24.5.
  auto tenth = [](double v) { return std::round(v * 10.0) / 10.0; };
  return {std::clamp(tenth(p.x), kMinX, kMaxX), std::clamp(tenth(p.y), kMinY, kMaxY)};
}

double DotGrid::distance(GridPoint a, GridPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool DotGrid::segmentsCross(GridPoint a, GridPoint b, GridPoint c, GridPoint d) {
  // Tells on which side of the line pq the point r lies: 1 left, -1 right with y up, 0 when it is
  // on the line within rounding error.
  auto side = [](GridPoint p, GridPoint q, GridPoint r) {
    double cross = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    return cross > 1e-9 ? 1 : cross < -1e-9 ? -1 : 0;
  };
  int abc = side(a, b, c), abd = side(a, b, d), cda = side(c, d, a), cdb = side(c, d, b);
  // A proper crossing: each segment has its ends strictly on opposite sides of the other.
  if (abc * abd < 0 && cda * cdb < 0) return true;
  // A dot lying on another side, or two sides running along each other, crosses as well.
  auto within = [](GridPoint p, GridPoint q, GridPoint r) {
    return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
           r.y <= std::max(p.y, q.y) && !(r == p) && !(r == q);
  };
  // `within` only compares bounding boxes, so it means "on the segment" only once the side test
  // has given 0. With a (0, 0), b (4, 0) and c (2, 0), c lies on ab and counts; a shared end does
  // not.
  return (abc == 0 && within(a, b, c)) || (abd == 0 && within(a, b, d)) || (cda == 0 && within(c, d, a)) ||
         (cdb == 0 && within(c, d, b));
}

std::vector<std::pair<size_t, size_t>> DotGrid::crossings(const std::vector<GridPoint>& dots) {
  std::vector<std::pair<size_t, size_t>> out;
  const size_t n = dots.size();
  // With fewer than four dots any two sides share a dot.
  if (n < 4) return out;
  // Each pair is tested once, with i below j; starting j at i + 2 leaves out the next side, which
  // shares a dot with side i.
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;  // neighbours through dot 1
      if (segmentsCross(dots[i], dots[(i + 1) % n], dots[j], dots[(j + 1) % n])) out.emplace_back(i, j);
    }
  return out;
}

std::vector<std::string> DotGrid::ruleViolations(const std::vector<GridPoint>& dots, int count) {
  std::vector<std::string> out;
  char line[160];
  // A wrong count does not end the check, so the other rules are still reported.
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
    // Tenths such as 0.3 have no exact binary form, hence the tolerance; 2.35 gives 23.5 and is
    // reported.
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
  for (auto [i, j] : crossings(dots)) {
    std::snprintf(line, sizeof line, "the side from dot %zu crosses the side from dot %zu", i + 1, j + 1);
    out.emplace_back(line);
  }
  return out;
}

}  // namespace assetgen
