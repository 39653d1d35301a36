#include "tools/assetgen/DotTracer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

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

// Two dots this close (cells) whose outline between them runs longer than the way across by
// more than this again sit on both sides of a thin part or a narrow gap. A child cannot tell
// which of them comes next, so a thin part gets a bump of the outline instead.
constexpr double kFoldCells = 2.0;

// Outline length from the loop's first point to each point, and round the whole loop, in cells.
double measureAlong(const std::vector<PixelPoint>& loop, std::vector<double>& along) {
  const size_t n = loop.size();
  along.assign(n, 0.0);
  double length = 0;
  for (size_t i = 1; i <= n; ++i) {
    length += std::hypot(loop[i % n].x - loop[i - 1].x, loop[i % n].y - loop[i - 1].y) / DotGrid::cellWidth();
    if (i < n) along[i] = length;
  }
  return length;
}

// Outline points on the hidden side of a thin part: across the drawing, less than kFoldCells
// away, lies another stretch of the outline that is far from it along the outline. Of two such
// facing sides the one the outline reaches second (clockwise, round the part's tip) is hidden,
// so that a stem, an arm or a tail gets its dots out along one side and the outline comes back
// straight: one bump, traced once.
std::vector<bool> hiddenSides(const std::vector<PixelPoint>& loop, const Silhouette& mask) {
  const size_t n = loop.size();
  std::vector<double> along;
  const double length = measureAlong(loop, along);
  const double reach = kFoldCells * DotGrid::cellWidth();
  const int bucket = static_cast<int>(reach) + 1;
  const int columns = mask.width() / bucket + 1, rows = mask.height() / bucket + 1;
  std::vector<std::vector<size_t>> buckets(static_cast<size_t>(columns * rows));
  auto bucketOf = [&](size_t i) {
    return std::pair{std::clamp(static_cast<int>(loop[i].x) / bucket, 0, columns - 1),
                     std::clamp(static_cast<int>(loop[i].y) / bucket, 0, rows - 1)};
  };
  for (size_t i = 0; i < n; ++i) {
    auto [bx, by] = bucketOf(i);
    buckets[static_cast<size_t>(by * columns + bx)].push_back(i);
  }
  std::vector<bool> hidden(n, false);
  for (size_t i = 0; i < n && length > 0; ++i) {
    auto [bx, by] = bucketOf(i);
    for (int y = std::max(0, by - 1); y <= std::min(rows - 1, by + 1) && !hidden[i]; ++y)
      for (int x = std::max(0, bx - 1); x <= std::min(columns - 1, bx + 1) && !hidden[i]; ++x)
        for (size_t j : buckets[static_cast<size_t>(y * columns + x)]) {
          double d = std::hypot(loop[i].x - loop[j].x, loop[i].y - loop[j].y);
          if (d >= reach) continue;
          double forward = std::fmod(along[i] - along[j] + length, length);  // from j on to i
          if (std::min(forward, length - forward) <= d / DotGrid::cellWidth() + kFoldCells) continue;
          if (forward > length / 2) continue;  // i comes first: its side keeps the dots
          bool across = true;  // through the drawing, not over a gap beside it
          for (double t : {0.25, 0.5, 0.75})
            across = across && mask.at(static_cast<int>(loop[i].x + t * (loop[j].x - loop[i].x)),
                                       static_cast<int>(loop[i].y + t * (loop[j].y - loop[i].y)));
          if (across) {
            hidden[i] = true;
            break;
          }
        }
  }
  return hidden;
}

// The outline that the dots go on, rotated to start at dot 1, and what the rules ask of a dot.
struct Course {
  std::vector<PixelPoint> loop;
  std::vector<bool> usable;        // near the real drawing's edge
  std::vector<GridPoint> snapped;  // where a dot there would be written
  std::vector<double> along;       // outline length from dot 1, cells
  double length = 0;               // the whole outline, cells
  bool avoidFolds = true;

  double outlineBetween(size_t i, size_t j) const {
    double d = std::fabs(along[i] - along[j]);
    return std::min(d, length - d);
  }

  // Whether outline point j may carry a dot between the chosen dots number `after` and the one
  // following it, taking the place of the dots strictly between them (none or one): far enough
  // from every other dot, folding across nothing, and with its two sides crossing no other side.
  bool fits(const std::vector<size_t>& chosen, size_t after, size_t replaced, size_t j) const {
    const size_t count = chosen.size();
    for (size_t c = 0; c < count; ++c) {
      if (c == replaced) continue;
      double d = DotGrid::distance(snapped[j], snapped[chosen[c]]);
      if (d < DotGrid::kMinSpacing) return false;
      if (avoidFolds && d < kFoldCells && outlineBetween(j, chosen[c]) > d + kFoldCells) return false;
    }
    size_t next = (replaced == count ? after + 1 : replaced + 1) % count;
    GridPoint a = snapped[chosen[after]], b = snapped[chosen[next]], p = snapped[j];
    for (size_t c = 0; c < count; ++c) {
      size_t d = (c + 1) % count;
      if (c == after || c == replaced) continue;  // the sides the new dot replaces
      GridPoint u = snapped[chosen[c]], v = snapped[chosen[d]];
      if (DotGrid::segmentsCross(a, p, u, v) || DotGrid::segmentsCross(p, b, u, v)) return false;
    }
    return true;
  }
};

// Greedy insertion fixes each dot for good; sliding every dot but the first along the outline,
// between its neighbours, to where the two sides fit the outline best repairs its early guesses.
void refine(const Course& course, std::vector<size_t>& chosen) {
  const std::vector<PixelPoint>& loop = course.loop;
  const size_t n = loop.size();
  for (int sweep = 0; sweep < 10; ++sweep) {
    bool moved = false;
    for (size_t i = 1; i < chosen.size(); ++i) {
      size_t a = chosen[i - 1], b = i + 1 < chosen.size() ? chosen[i + 1] : n;
      size_t best = chosen[i];
      double bestStray = strayOf(loop, a, best, b);
      for (size_t j = a + 1; j < b; ++j) {
        if (!course.usable[j] || j == chosen[i]) continue;
        double stray = strayOf(loop, a, j, b);
        if (stray < bestStray - 1e-9 && course.fits(chosen, i - 1, i, j)) bestStray = stray, best = j;
      }
      moved = moved || best != chosen[i];
      chosen[i] = best;
    }
    if (!moved) break;
  }
}

// How strictly thin parts are kept from folding, strictest first.
enum class Folds { TracedOnce, NoDotsAcross, Allowed };

TraceResult traceWith(const Raster& picture, int count, int detailRadius, Folds folds) {
  TraceResult result;
  Silhouette traced = Silhouette::fromAlpha(picture).closed(detailRadius).joined(0.01, 9).holesFilled();
  Course course;
  course.avoidFolds = folds != Folds::Allowed;
  std::vector<PixelPoint>& loop = course.loop;
  loop = Outline::trace(traced);
  if (loop.size() < static_cast<size_t>(count) * 4) {
    result.problem = "outline too short for the dots";
    return result;
  }

  // Only points near the real drawing's edge may carry a dot: closing and bridging move the
  // traced outline away from it in places.
  std::vector<float> edge2 = Silhouette::fromAlpha(picture).edgeDistanceField();
  const size_t n = loop.size();
  std::vector<bool> hidden = folds == Folds::TracedOnce ? hiddenSides(loop, traced) : std::vector<bool>(n, false);
  std::vector<bool>& usable = course.usable;
  std::vector<GridPoint>& snapped = course.snapped;
  usable.resize(n);
  snapped.resize(n);
  for (size_t i = 0; i < n; ++i) {
    int x = static_cast<int>(loop[i].x), y = static_cast<int>(loop[i].y);
    double d = std::sqrt(edge2[static_cast<size_t>(y) * picture.width() + x]);
    snapped[i] = DotGrid::snap(DotGrid::toGrid(loop[i]));
    usable[i] = d <= DotTracer::kPickTolerancePx && !hidden[i];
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
  course.length = measureAlong(loop, course.along);

  std::vector<size_t> chosen{0};  // indices into the loop, kept in loop order

  // Douglas-Peucker in the greedy global form: each new dot goes where the outline strays
  // farthest from the polygon so far, which finds the extremes first and the corners next.
  while (chosen.size() < static_cast<size_t>(count)) {
    double bestScore = -1;
    size_t best = n, bestSlot = 0;
    for (size_t k = 0; k < chosen.size(); ++k) {
      size_t a = chosen[k];
      size_t b = k + 1 < chosen.size() ? chosen[k + 1] : n;  // n wraps to the start
      PixelPoint pa = loop[a], pb = loop[b % n];
      for (size_t i = a + 1; i < b; ++i) {
        if (!usable[i]) continue;
        double score = segmentDistance(loop[i], pa, pb);
        if (score > bestScore && course.fits(chosen, k, chosen.size(), i)) bestScore = score, best = i, bestSlot = k;
      }
    }
    if (best == n) break;
    chosen.insert(chosen.begin() + static_cast<std::ptrdiff_t>(bestSlot) + 1, best);
  }
  if (chosen.size() < static_cast<size_t>(count)) {
    result.problem = "only " + std::to_string(chosen.size()) + " dots fit the spacing";
    return result;
  }
  refine(course, chosen);
  for (size_t i : chosen) result.dots.push_back(snapped[i]);
  return result;
}

}  // namespace

TraceResult DotTracer::trace(const Raster& picture, int count) {
  if (picture.width() != DotGrid::kPictureWidth || picture.height() != DotGrid::kPictureHeight)
    return {{}, "picture is not 800 x 480", {}};
  // The outline to follow ignores notches narrower than the dots' own spacing could show (comb
  // teeth, the gap between two legs); the dots still go only where the real drawing has an edge.
  // Where that leaves too little usable outline for every dot, finer outlines are tried.
  auto finest = [&](Folds folds) {
    TraceResult result;
    for (int radius : {kDetailRadiusPx, kDetailRadiusPx / 2, 3}) {
      result = traceWith(picture, count, radius, folds);
      if (result.ok()) break;
    }
    return result;
  };
  // Thin parts are traced once where that still leaves the dots tracing the drawing's shape; a
  // drawing made all of thin parts (an anchor) keeps both sides of them.
  Silhouette shape = Silhouette::forTracing(picture);
  TraceResult best;
  double bestOverlap = -1, onceOverlap = -1;
  for (Folds folds : {Folds::TracedOnce, Folds::NoDotsAcross, Folds::Allowed}) {
    TraceResult result = finest(folds);
    if (!result.ok()) {
      if (bestOverlap < 0) best = result;
      continue;
    }
    double overlap = shape.overlap(result.dots);
    if (folds == Folds::TracedOnce) {
      onceOverlap = overlap;
    } else if (overlap > bestOverlap) {
      char line[160];
      if (onceOverlap < 0)
        std::snprintf(line, sizeof line, "thin parts traced along both sides (traced once, the dots do not fit)");
      else
        std::snprintf(line, sizeof line, "thin parts traced along both sides (traced once, the outline holds %.2f of the drawing)",
                      onceOverlap);
      result.note = line;
    }
    if (overlap > bestOverlap) best = result, bestOverlap = overlap;
    if (overlap >= kShapeOverlapFloor) break;
  }
  return best;
}

}  // namespace assetgen
