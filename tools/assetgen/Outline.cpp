#include "tools/assetgen/Outline.h"

#include <algorithm>

namespace assetgen {

namespace {

// Neighbour directions in clockwise order on screen (y down), starting west.
constexpr int kDx[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int kDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

int directionOf(int dx, int dy) {
  for (int d = 0; d < 8; ++d)
    if (kDx[d] == dx && kDy[d] == dy) return d;
  return 0;
}

}  // namespace

double Outline::signedArea2(const std::vector<PixelPoint>& loop) {
  double sum = 0;
  for (size_t i = 0; i < loop.size(); ++i) {
    const PixelPoint& a = loop[i];
    const PixelPoint& b = loop[(i + 1) % loop.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum;
}

std::vector<PixelPoint> Outline::trace(const Silhouette& mask) {
  std::vector<PixelPoint> loop;
  int sx = -1, sy = -1;
  for (int y = 0; y < mask.height() && sx < 0; ++y)
    for (int x = 0; x < mask.width(); ++x)
      if (mask.at(x, y)) {
        sx = x, sy = y;
        break;
      }
  if (sx < 0) return loop;

  // The first drawn pixel in reading order has undrawn space to its west: start looking there.
  int cx = sx, cy = sy, back = 0, firstMove = -1;
  const size_t limit = static_cast<size_t>(mask.width()) * mask.height() * 4;
  while (loop.size() < limit) {
    int move = -1;
    for (int k = 1; k <= 8; ++k) {
      int d = (back + k) % 8;
      if (mask.at(cx + kDx[d], cy + kDy[d])) {
        move = d;
        break;
      }
    }
    if (move < 0) {  // a lone pixel
      loop.push_back({cx + 0.5, cy + 0.5});
      break;
    }
    // Back at the start about to repeat the first step: the loop is closed.
    if (firstMove >= 0 && cx == sx && cy == sy && move == firstMove) break;
    if (firstMove < 0) firstMove = move;
    loop.push_back({cx + 0.5, cy + 0.5});
    int px = cx + kDx[(move + 7) % 8], py = cy + kDy[(move + 7) % 8];
    cx += kDx[move];
    cy += kDy[move];
    back = directionOf(px - cx, py - cy);
  }
  if (signedArea2(loop) < 0) std::reverse(loop.begin(), loop.end());
  return loop;
}

}  // namespace assetgen
