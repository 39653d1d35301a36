#pragma once
// The geometry that the game lays over every finished picture: a 25 x 15 grid over an
// 800 x 480 picture, origin bottom-left, y up, positions in tenths of a cell.
#include <string>
#include <vector>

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
  static constexpr int kColumns = 25;
  static constexpr int kRows = 15;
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

  // Every broken rule of one picture's list, as readable lines (empty when all hold):
  // the count, the box, whole tenths, spacing.
  static std::vector<std::string> ruleViolations(const std::vector<GridPoint>& dots, int count);
};

}  // namespace assetgen
