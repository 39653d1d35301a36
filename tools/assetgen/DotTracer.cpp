#include "tools/assetgen/DotTracer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "tools/assetgen/Outline.h"
#include "tools/assetgen/Silhouette.h"

namespace assetgen {

namespace {

constexpr double kBaselineSlackPx = 4.0;

double segmentDistance(PixelPoint p, PixelPoint a, PixelPoint b) {
  double vx = b.x - a.x, vy = b.y - a.y;
  double length2 = vx * vx + vy * vy;
  double t = length2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * vx), p.y - (a.y + t * vy));
}

// How far the outline strays from the two sides a dot at `j` would make between its
// neighbours `a` and `b` (indices may pass n, meaning once round): the area between them.
double strayOf(const std::vector<PixelPoint>& loop, size_t a, size_t j, size_t b) {
  const size_t n = loop.size();
  double sum = 0;
  for (size_t k = a + 1; k < j; ++k) sum += segmentDistance(loop[k % n], loop[a % n], loop[j % n]);
  for (size_t k = j + 1; k < b; ++k) sum += segmentDistance(loop[k % n], loop[j % n], loop[b % n]);
  return sum;
}

// Greedy insertion fixes each dot for good; sliding every dot but the first along the outline,
// between its neighbours, to where the two sides fit the outline best repairs its early guesses.
void refine(const std::vector<PixelPoint>& loop, const std::vector<bool>& usable,
            const std::vector<GridPoint>& snapped, std::vector<size_t>& chosen) {
  const size_t n = loop.size();
  for (int sweep = 0; sweep < 10; ++sweep) {
    bool moved = false;
    for (size_t i = 1; i < chosen.size(); ++i) {
      size_t a = chosen[i - 1], b = i + 1 < chosen.size() ? chosen[i + 1] : n;
      size_t best = chosen[i];
      double bestStray = strayOf(loop, a, best, b);
      for (size_t j = a + 1; j < b; ++j) {
        if (!usable[j] || j == chosen[i]) continue;
        bool spaced = true;
        for (size_t c = 0; c < chosen.size() && spaced; ++c)
          spaced = c == i || DotGrid::distance(snapped[j], snapped[chosen[c]]) >= DotGrid::kMinSpacing;
        if (!spaced) continue;
        double stray = strayOf(loop, a, j, b);
        if (stray < bestStray - 1e-9) bestStray = stray, best = j;
      }
      moved = moved || best != chosen[i];
      chosen[i] = best;
    }
    if (!moved) break;
  }
}

TraceResult traceWith(const Raster& picture, int count, int detailRadius) {
  TraceResult result;
  Silhouette traced = Silhouette::fromAlpha(picture).closed(detailRadius).joined(0.01, 9).holesFilled();
  std::vector<PixelPoint> loop = Outline::trace(traced);
  if (loop.size() < static_cast<size_t>(count) * 4) {
    result.problem = "outline too short for the dots";
    return result;
  }

  // Only points near the real drawing's edge may carry a dot: closing and bridging move the
  // traced outline away from it in places.
  std::vector<float> edge2 = Silhouette::fromAlpha(picture).edgeDistanceField();
  const size_t n = loop.size();
  std::vector<bool> usable(n);
  std::vector<GridPoint> snapped(n);
  for (size_t i = 0; i < n; ++i) {
    int x = static_cast<int>(loop[i].x), y = static_cast<int>(loop[i].y);
    double d = std::sqrt(edge2[static_cast<size_t>(y) * picture.width() + x]);
    snapped[i] = DotGrid::snap(DotGrid::toGrid(loop[i]));
    usable[i] = d <= DotTracer::kPickTolerancePx;
  }

  // Dot 1: the left-most of the bottom-most usable points. "Bottom-most" allows a few pixels,
  // so that of two feet or wheels standing on one line the left one starts, as a child reads.
  double lowest = -1;
  for (size_t i = 0; i < n; ++i)
    if (usable[i]) lowest = std::max(lowest, loop[i].y);
  size_t start = n;
  for (size_t i = 0; i < n; ++i)
    if (usable[i] && loop[i].y >= lowest - kBaselineSlackPx && (start == n || loop[i].x < loop[start].x))
      start = i;
  if (start == n) {
    result.problem = "no usable outline point";
    return result;
  }
  std::rotate(loop.begin(), loop.begin() + static_cast<std::ptrdiff_t>(start), loop.end());
  std::rotate(usable.begin(), usable.begin() + static_cast<std::ptrdiff_t>(start), usable.end());
  std::rotate(snapped.begin(), snapped.begin() + static_cast<std::ptrdiff_t>(start), snapped.end());

  std::vector<size_t> chosen{0};  // indices into the loop, kept in loop order
  auto spacedEnough = [&](size_t i) {
    for (size_t c : chosen)
      if (DotGrid::distance(snapped[i], snapped[c]) < DotGrid::kMinSpacing) return false;
    return true;
  };

  // Douglas-Peucker in the greedy global form: each new dot goes where the outline strays
  // farthest from the polygon so far, which finds the extremes first and the corners next.
  while (chosen.size() < static_cast<size_t>(count)) {
    double bestScore = -1;
    size_t best = n;
    for (size_t k = 0; k < chosen.size(); ++k) {
      size_t a = chosen[k];
      size_t b = k + 1 < chosen.size() ? chosen[k + 1] : n;  // n wraps to the start
      PixelPoint pa = loop[a], pb = loop[b % n];
      for (size_t i = a + 1; i < b; ++i) {
        if (!usable[i]) continue;
        double score = segmentDistance(loop[i], pa, pb);
        if (score > bestScore && spacedEnough(i)) bestScore = score, best = i;
      }
    }
    if (best == n) break;
    chosen.insert(std::upper_bound(chosen.begin(), chosen.end(), best), best);
  }
  if (chosen.size() < static_cast<size_t>(count)) {
    result.problem = "only " + std::to_string(chosen.size()) + " dots fit the spacing";
    return result;
  }
  refine(loop, usable, snapped, chosen);
  for (size_t i : chosen) result.dots.push_back(snapped[i]);
  return result;
}

}  // namespace

TraceResult DotTracer::trace(const Raster& picture, int count) {
  if (picture.width() != DotGrid::kPictureWidth || picture.height() != DotGrid::kPictureHeight)
    return {{}, "picture is not 800 x 480"};
  // The outline to follow ignores notches narrower than the dots' own spacing could show (comb
  // teeth, the gap between two legs); the dots still go only where the real drawing has an edge.
  // Where that leaves too little usable outline for every dot, finer outlines are tried.
  TraceResult result;
  for (int radius : {kDetailRadiusPx, kDetailRadiusPx / 2, 3}) {
    result = traceWith(picture, count, radius);
    if (result.ok()) break;
  }
  return result;
}

}  // namespace assetgen
