/*
 * Turns a picture's alpha into a mask of 0 and 1 cells, cleans it up and measures against it.
 * forTracing() chains the steps: threshold, close small gaps, join the larger parts, fill the
 * holes. The steps return a new mask and leave their source alone. closed() and
 * edgeDistanceField() rest on the same squared distance transform, while overlap() scan-converts a
 * dot polygon and compares it with the mask pixel by pixel.
 */
#include "tools/assetgen/Silhouette.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace assetgen {

namespace {

// Stands for a seed a million pixels away, more than a picture's real distances. With no seed at
// all the results stay near this value, so tests against a radius still come out as "far".
constexpr float kFar = 1e12f;

// Exact squared Euclidean distance transform of one line: the lower envelope of the parabolas
// rooted at every cell. Undrawn cells carry kFar, which only ever loses against real roots.
void distance1d(const float* f, int n, float* d, std::vector<int>& v, std::vector<double>& z) {
  // `v` holds the roots of the parabolas on the envelope, and root v[k] is the lowest from z[k] to
  // z[k + 1]. `n` must be at least 1, and `d` must not overlap `f`, which is still read while `d`
  // is written.
  v.assign(static_cast<size_t>(n), 0);
  z.assign(static_cast<size_t>(n) + 1, 0.0);
  // Where the parabolas rooted at q and p cross. Two seeds at 0 and 4 meet at 16 / 8 = 2, halfway.
  // The roots always differ, so the divisor is not zero.
  auto meet = [&](int q, int p) {
    return ((f[q] + static_cast<double>(q) * q) - (f[p] + static_cast<double>(p) * p)) / (2.0 * (q - p));
  };
  size_t k = 0;
  z[0] = -1e300;
  z[1] = 1e300;
  for (int q = 1; q < n; ++q) {
    double s = meet(q, v[k]);
    // If the new parabola takes over before the last one's stretch begins, the last one is hidden
    // and is dropped. The -1e300 in z[0] stops this before `k` falls below zero.
    while (s <= z[k]) {
      --k;
      s = meet(q, v[k]);
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = 1e300;
  }
  // Second pass: `q` only grows, so `k` moves forward along the envelope and the whole line takes
  // linear time.
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (z[k + 1] < q) ++k;
    int p = v[k];
    d[q] = static_cast<float>(static_cast<double>(q - p) * (q - p) + f[p]);
  }
}

// Squared distance from every cell to the nearest cell where `seed` is true.
std::vector<float> squaredDistanceTo(const std::vector<uint8_t>& seed, int w, int h) {
  std::vector<float> grid(seed.size());
  for (size_t i = 0; i < seed.size(); ++i) grid[i] = seed[i] ? 0.0f : kFar;
  std::vector<float> line(static_cast<size_t>(std::max(w, h))), out(line.size());
  std::vector<int> v;
  std::vector<double> z;
  // Squared distance splits by axis, so columns are done first and rows then work on their result.
  // With one seed at (0, 0), the column pass gives 16 at (0, 4), and the row pass gives 9 + 16 =
  // 25 at (3, 4).
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) line[static_cast<size_t>(y)] = grid[static_cast<size_t>(y) * w + x];
    distance1d(line.data(), h, out.data(), v, z);
    for (int y = 0; y < h; ++y) grid[static_cast<size_t>(y) * w + x] = out[static_cast<size_t>(y)];
  }
  for (int y = 0; y < h; ++y) {
    float* row = &grid[static_cast<size_t>(y) * w];
    distance1d(row, w, out.data(), v, z);
    // `out` is as long as the larger side, so just the first `w` values belong to this row.
    std::copy(out.begin(), out.begin() + w, row);
  }
  return grid;
}

}  // namespace

Silhouette::Silhouette(int width, int height)
    : width_(width), height_(height), cells_(static_cast<size_t>(width) * height, 0) {}

Silhouette Silhouette::fromAlpha(const Raster& raster, int threshold) {
  Silhouette s(raster.width(), raster.height());
  for (int y = 0; y < raster.height(); ++y)
    for (int x = 0; x < raster.width(); ++x) s.set(x, y, raster.alpha(x, y) > threshold);
  return s;
}

// Counting ones works because cells hold exactly 0 or 1; code that writes `cells_` must keep to
// that.
int Silhouette::area() const { return static_cast<int>(std::count(cells_.begin(), cells_.end(), 1)); }

// Uses two distance maps instead of stamping discs, so the cost does not grow with the disc's
// area. With radius 3, a gap of 6 pixels between straight edges closes, while one of 7 keeps an
// undrawn middle and opens again in the erosion.
Silhouette Silhouette::closed(int radius) const {
  // Padded so that a drawing near the border is not eaten by the erosion.
  int pad = radius + 2, w = width_ + 2 * pad, h = height_ + 2 * pad;
  // Dilation reaches `radius` cells outward, so this padding always leaves an undrawn ring for the
  // erosion to measure from.
  std::vector<uint8_t> padded(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      padded[static_cast<size_t>(y + pad) * w + x + pad] = cells_[index(x, y)];
  float r2 = static_cast<float>(radius) * radius;
  std::vector<float> toDrawn = squaredDistanceTo(padded, w, h);
  std::vector<uint8_t> dilated(padded.size()), undrawn(padded.size());
  for (size_t i = 0; i < padded.size(); ++i) {
    dilated[i] = toDrawn[i] <= r2;
    undrawn[i] = !dilated[i];
  }
  std::vector<float> toUndrawn = squaredDistanceTo(undrawn, w, h);
  Silhouette out(width_, height_);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      size_t i = static_cast<size_t>(y + pad) * w + x + pad;
      out.set(x, y, dilated[i] && toUndrawn[i] > r2);
    }
  return out;
}

// Floods the background from the border and marks all it did not reach as drawn. The flood moves
// in four directions, so a line whose pixels touch only at corners still holds it back.
Silhouette Silhouette::holesFilled() const {
  std::vector<uint8_t> outside(cells_.size(), 0);
  std::vector<std::pair<int, int>> stack;
  auto visit = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    size_t i = index(x, y);
    if (cells_[i] || outside[i]) return;
    // Marked when pushed, not when popped, so a cell enters the stack at most once.
    outside[i] = 1;
    stack.emplace_back(x, y);
  };
  // All four sides are seeded, because a drawing that touches the border can cut the background
  // into separate regions.
  for (int x = 0; x < width_; ++x) visit(x, 0), visit(x, height_ - 1);
  for (int y = 0; y < height_; ++y) visit(0, y), visit(width_ - 1, y);
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    visit(x + 1, y), visit(x - 1, y), visit(x, y + 1), visit(x, y - 1);
  }
  Silhouette out(width_, height_);
  for (size_t i = 0; i < cells_.size(); ++i) out.cells_[i] = !outside[i];
  return out;
}

// Works in three stages: flood-label the parts, copy the large ones, then bridge them until they
// form one piece. Parts are lists of cell indices, turned back into x and y with `width_`.
Silhouette Silhouette::joined(double minShare, int bridgeWidth) const {
  // Label 8-connected parts.
  std::vector<int> label(cells_.size(), -1);
  std::vector<std::vector<int>> parts;
  std::vector<int> stack;
  for (size_t start = 0; start < cells_.size(); ++start) {
    if (!cells_[start] || label[start] >= 0) continue;
    int id = static_cast<int>(parts.size());
    parts.emplace_back();
    stack.push_back(static_cast<int>(start));
    label[start] = id;
    while (!stack.empty()) {
      int i = stack.back();
      stack.pop_back();
      parts.back().push_back(i);
      int x = i % width_, y = i / width_;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_) continue;
          size_t j = index(nx, ny);
          if (cells_[j] && label[j] < 0) {
            label[j] = id;
            stack.push_back(static_cast<int>(j));
          }
        }
    }
  }
  // The share is taken of all drawn pixels, small parts included. With 10000 drawn and a share of
  // 0.01, a part of 100 pixels stays and one of 99 goes.
  int total = area();
  std::vector<int> kept;
  for (size_t p = 0; p < parts.size(); ++p)
    if (parts[p].size() >= minShare * total) kept.push_back(static_cast<int>(p));
  Silhouette out(width_, height_);
  for (int p : kept)
    for (int i : parts[static_cast<size_t>(p)]) out.cells_[static_cast<size_t>(i)] = 1;
  // One part needs no bridge, and an empty mask comes back empty; the tree below relies on a first
  // part being there.
  if (kept.size() < 2) return out;

  // Edge pixels of each kept part, thinned so the nearest-pair search stays cheap.
  std::vector<std::vector<std::pair<int, int>>> edges(kept.size());
  for (size_t k = 0; k < kept.size(); ++k) {
    int n = 0;
    for (int i : parts[static_cast<size_t>(kept[k])]) {
      int x = i % width_, y = i / width_;
      // at() is false outside the picture, so parts touching the border have edge pixels there
      // too. Keeping the first of every two means no part ends up without a candidate.
      if (!at(x - 1, y) || !at(x + 1, y) || !at(x, y - 1) || !at(x, y + 1))
        if (n++ % 2 == 0) edges[k].emplace_back(x, y);
    }
  }
  // Prim's tree over the parts, joined at their nearest edge pixels.
  std::vector<bool> inTree(kept.size(), false);
  inTree[0] = true;
  // Each round bridges the nearest part not yet in the tree, so n parts get n - 1 bridges.
  for (size_t added = 1; added < kept.size(); ++added) {
    long best = std::numeric_limits<long>::max();
    std::pair<int, int> from{}, to{};
    size_t bestPart = 0;
    for (size_t a = 0; a < kept.size(); ++a) {
      if (!inTree[a]) continue;
      for (size_t b = 0; b < kept.size(); ++b) {
        if (inTree[b]) continue;
        for (auto& pa : edges[a])
          for (auto& pb : edges[b]) {
            long dx = pa.first - pb.first, dy = pa.second - pb.second;
            long d = dx * dx + dy * dy;
            if (d < best) best = d, from = pa, to = pb, bestPart = b;
          }
      }
    }
    inTree[bestPart] = true;
    double length = std::sqrt(static_cast<double>(best));
    // One step more than the whole length keeps the discs less than a pixel apart, so the bridge
    // has no gaps. It also makes `steps` at least 1 for the division below.
    int steps = static_cast<int>(length) + 1;
    // A width of 9 gives a radius of 4.5, so offsets run from -4 to 4 and the bridge is 9 pixels
    // across. set() ignores what falls outside the picture.
    double r = bridgeWidth / 2.0;
    for (int s = 0; s <= steps; ++s) {
      double t = static_cast<double>(s) / steps;
      double cx = from.first + (to.first - from.first) * t, cy = from.second + (to.second - from.second) * t;
      for (int dy = -static_cast<int>(r); dy <= static_cast<int>(r); ++dy)
        for (int dx = -static_cast<int>(r); dx <= static_cast<int>(r); ++dx)
          if (dx * dx + dy * dy <= r * r)
            out.set(static_cast<int>(std::lround(cx)) + dx, static_cast<int>(std::lround(cy)) + dy, true);
    }
  }
  return out;
}

// The order matters: closing first keeps hairline gaps from splitting a part and pushing its
// pieces under the 1% share, and filling last also covers pockets that the bridges shut in.
Silhouette Silhouette::forTracing(const Raster& picture) {
  return fromAlpha(picture).closed(3).joined(0.01, 9).holesFilled();
}

double Silhouette::edgeDistance(PixelPoint p, double limit) const {
  double best = limit;
  int r = static_cast<int>(std::ceil(limit)) + 1;
  int cx = static_cast<int>(std::floor(p.x)), cy = static_cast<int>(std::floor(p.y));
  for (int y = cy - r; y <= cy + r; ++y)
    for (int x = cx - r; x <= cx + r; ++x) {
      bool on = at(x, y);
      // An edge pixel has a 4-neighbour of the other kind; both sides count.
      if (on == at(x - 1, y) && on == at(x + 1, y) && on == at(x, y - 1) && on == at(x, y + 1)) continue;
      // The half pixel moves the measure from the pixel's centre to its side: a point on the line
      // between a drawn and an undrawn pixel gets 0.5 - 0.5 = 0. Points nearer than that are held
      // at zero.
      double d = std::hypot(x + 0.5 - p.x, y + 0.5 - p.y) - 0.5;
      best = std::min(best, std::max(0.0, d));
    }
  return best;
}

std::vector<float> Silhouette::edgeDistanceField() const {
  std::vector<uint8_t> edge(cells_.size(), 0);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      if (at(x, y) && (!at(x - 1, y) || !at(x + 1, y) || !at(x, y - 1) || !at(x, y + 1)))
        edge[index(x, y)] = 1;
  return squaredDistanceTo(edge, width_, height_);
}

// Scans the rows through their pixel centres, toggling inside and outside at the polygon's
// crossings. With 60 pixels in both shapes and 80 in either, the result is 0.75; fewer than three
// dots enclose nothing and give 0.
double Silhouette::overlap(const std::vector<GridPoint>& dots) const {
  if (dots.size() < 3) return 0.0;
  std::vector<PixelPoint> polygon;
  for (const GridPoint& d : dots) polygon.push_back(DotGrid::toPixel(d));
  long both = 0, either = 0;
  std::vector<double> crossings;
  for (int y = 0; y < height_; ++y) {
    double sy = y + 0.5;
    crossings.clear();
    for (size_t i = 0; i < polygon.size(); ++i) {
      const PixelPoint& a = polygon[i];
      const PixelPoint& b = polygon[(i + 1) % polygon.size()];
      // Counting one end as inclusive makes a vertex lying on the scan line count once, not twice.
      // It also skips horizontal edges, so b.y - a.y is never zero here.
      if ((a.y <= sy) != (b.y <= sy)) crossings.push_back(a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x));
    }
    std::sort(crossings.begin(), crossings.end());
    // The crossings are sorted, so one forward walk serves the whole row. Crossings at 2.5 and 7.5
    // put pixels 2 to 6 inside.
    size_t next = 0;
    bool inside = false;
    for (int x = 0; x < width_; ++x) {
      double sx = x + 0.5;
      while (next < crossings.size() && crossings[next] <= sx) inside = !inside, ++next;
      bool drawn = cells_[index(x, y)] != 0;
      both += inside && drawn;
      either += inside || drawn;
    }
  }
  return either ? static_cast<double>(both) / static_cast<double>(either) : 0.0;
}

}  // namespace assetgen
