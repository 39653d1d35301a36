#pragma once
// The geometry that the game lays over every finished picture: the game's grid (25 x 15) over
// an 800 x 480 picture, origin bottom-left, y up, positions in tenths of a cell.
#include <string>
#include <utility>
#include <vector>

#include "Classes/GameSlide.h"

namespace assetgen {

struct GridPoint {
  double x = 0, y = 0;  // in cells
  bool operator==(const GridPoint&) const = default;
};

struct PixelPoint {
  double x = 0, y = 0;  // picture pixels, origin top-left, y down
};

class DotGrid {
 public:
  static constexpr int kPictureWidth = 800;
  static constexpr int kPictureHeight = 480;
  static constexpr int kColumns = GameSlide::kGridColumns;
  static constexpr int kRows = GameSlide::kGridRows;
  static constexpr double kMinX = 0.2, kMaxX = 24.5, kMinY = 0.3, kMaxY = 14.8;
  static constexpr double kMinSpacing = 1.2;  // cells, between any two dots of one picture
  // How far a dot may sit from its drawing's edge: 1.5 % of the picture's height.
  static constexpr double kEdgeTolerancePx = 0.015 * kPictureHeight;

  static double cellWidth() { return static_cast<double>(kPictureWidth) / kColumns; }
  static double cellHeight() { return static_cast<double>(kPictureHeight) / kRows; }
  static PixelPoint toPixel(GridPoint p);
  static GridPoint toGrid(PixelPoint p);
  // Rounded to the nearest tenth and clamped into the allowed box.
  static GridPoint snap(GridPoint p);
  static double distance(GridPoint a, GridPoint b);
  // Whether segments ab and cd cross at a point inside both (touching ends do not count).
  static bool segmentsCross(GridPoint a, GridPoint b, GridPoint c, GridPoint d);
  // Pairs of sides (i, j: the side from dot i to dot i + 1, the last closing back to dot 1) of
  // the closed polygon through the dots that cross each other.
  static std::vector<std::pair<size_t, size_t>> crossings(const std::vector<GridPoint>& dots);

  // Every broken rule of one picture's list, as readable lines (empty when all hold):
  // the count, the box, whole tenths, spacing, an outline that crosses itself.
  static std::vector<std::string> ruleViolations(const std::vector<GridPoint>& dots, int count);
};

}  // namespace assetgen
