// Checks of the generated backgrounds: their soft gradients must not fall into visible bands.
// Skipped when the tree has not been generated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tools/assetgen/Catalogue.h"
#include "tools/assetgen/Raster.h"
#include "tools/assetgen/SvgRenderer.h"

using namespace assetgen;

namespace {

const std::string kSource = DOTGAME_SOURCE_DIR;
const std::string kMedium = std::string(DOTGAME_ASSET_ROOT) + "/medium/";

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The same drawing with every gradient-filled element painted in a flat colour of its own and
// everything else black, so that rendering it shows where each gradient is really seen: what
// lies on top of a gradient covers its colour in the map just as it covers the gradient.
std::string gradientMap(const std::string& svg) {
  static const std::regex paint(R"re(\b(fill|stroke)="([^"]*)")re");
  std::string out;
  int gradients = 0;
  auto last = svg.cbegin();
  for (std::sregex_iterator it(svg.begin(), svg.end(), paint), end; it != end; ++it) {
    const std::smatch& m = *it;
    out.append(last, m[0].first);
    last = m[0].second;
    std::string value = m[2].str();
    char colour[8] = "#000000";
    if (value.rfind("url(", 0) == 0) {
      ++gradients;
      std::snprintf(colour, sizeof colour, "#%02x%02x%02x", 255, (gradients * 37) % 256,
                    (gradients * 101) % 256);
    }
    out += m[1].str() + "=\"" + (value == "none" ? value : std::string(colour)) + "\"";
  }
  out.append(last, svg.cend());
  return out;
}

// A pixel of the map belongs to a gradient when it and every pixel within `margin` of it carry
// that gradient's colour: the margin keeps the anti-aliased rims of shapes drawn over a
// gradient (and the seams between two gradients) out of the region.
std::vector<uint8_t> gradientRegion(const Raster& map, int margin) {
  const int w = map.width(), h = map.height();
  auto key = [&](int x, int y) {
    const uint8_t* p = map.pixel(x, y);
    return p[3] == 255 && p[0] == 255 ? (p[1] << 8 | p[2]) + 1 : 0;
  };
  std::vector<int> keys(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) keys[static_cast<size_t>(y) * w + x] = key(x, y);
  std::vector<uint8_t> region(keys.size(), 0);
  for (int y = margin; y < h - margin; ++y)
    for (int x = margin; x < w - margin; ++x) {
      int k = keys[static_cast<size_t>(y) * w + x];
      if (k == 0) continue;
      bool inside = true;
      for (int dy = -margin; dy <= margin && inside; ++dy)
        for (int dx = -margin; dx <= margin && inside; ++dx)
          inside = keys[static_cast<size_t>(y + dy) * w + x + dx] == k;
      region[static_cast<size_t>(y) * w + x] = inside ? 1 : 0;
    }
  return region;
}

struct Step {
  int levels = 0, x = 0, y = 0;
  long pixels = 0;  // how many pixels the gradients cover
};

// The largest difference in any colour channel between two neighbouring pixels (left-right or
// up-down) that both lie inside a gradient.
Step largestStep(const Raster& picture, const std::vector<uint8_t>& region) {
  Step worst;
  const int w = picture.width(), h = picture.height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!region[static_cast<size_t>(y) * w + x]) continue;
      ++worst.pixels;
      const uint8_t* p = picture.pixel(x, y);
      for (auto [nx, ny] : {std::pair{x + 1, y}, std::pair{x, y + 1}}) {
        if (nx >= w || ny >= h || !region[static_cast<size_t>(ny) * w + nx]) continue;
        const uint8_t* q = picture.pixel(nx, ny);
        for (int c = 0; c < 3; ++c) {
          int d = std::abs(p[c] - q[c]);
          if (d > worst.levels) worst = {d, x, y, worst.pixels};
        }
      }
    }
  return worst;
}

}  // namespace

// A smooth ramp changes by at most one or two levels from one pixel to the next; concentric
// shapes or too few colour stops show as bands whose edges jump by five levels and more (the
// old space glow jumped by ten to twenty). Three levels leaves room for a steep but smooth
// ramp while every visible band edge fails.
TEST(Backgrounds, GradientsRampWithoutBands) {
  if (!std::filesystem::exists(kMedium + "fonts/roboto_white_36/font.fnt"))
    GTEST_SKIP() << "no generated asset tree at " << DOTGAME_ASSET_ROOT;
  constexpr int kMaxStep = 3;
  constexpr int kRimMargin = 2;
  Catalogue catalogue;
  ASSERT_TRUE(catalogue.load(kSource + "/assets/catalogue.tsv",
                             kSource + "/assets/pictures/art-sources.tsv"));
  int checked = 0;
  for (const auto& [folder, path] : catalogue.backgrounds()) {
    std::string svg = readText(kSource + "/assets/backgrounds/" + folder + ".svg");
    ASSERT_FALSE(svg.empty()) << folder;
    Raster picture;
    ASSERT_TRUE(picture.loadPng(kMedium + path)) << path;
    Raster map = SvgRenderer::render(gradientMap(svg), picture.width(), picture.height(), folder);
    ASSERT_EQ(map.width(), picture.width()) << folder;
    Step step = largestStep(picture, gradientRegion(map, kRimMargin));
    std::printf("%-20s gradients cover %7ld px, largest step %2d levels at (%d, %d)\n", folder.c_str(),
                step.pixels, step.levels, step.x, step.y);
    EXPECT_LE(step.levels, kMaxStep) << folder << " bands at (" << step.x << ", " << step.y << ")";
    ++checked;
  }
  EXPECT_EQ(checked, 18);
}

namespace {

struct Box {
  double left, top, right, bottom;  // background pixels, y down
};

// Where a rectangle of the screen (points, y up) falls on a background that is scaled to cover
// the screen and centred on it, as the slide places it. The content scale cancels out: it sizes
// the background's points and its scale alike.
Box onBackground(double screenW, double screenH, int bgW, int bgH, double x0, double y0, double x1,
                 double y1) {
  const double k = std::max(screenH / bgH, screenW / bgW);  // screen points per background pixel
  auto bx = [&](double x) { return (x - screenW / 2) / k + bgW / 2.0; };
  auto by = [&](double y) { return (screenH / 2 - y) / k + bgH / 2.0; };
  return {bx(x0), by(y1), bx(x1), by(y0)};
}

// The share of neighbouring pixel pairs inside the box whose colours differ by more than a
// soft gradient or a dithered sky ever does: the edges of drawn things.
double edgeShare(const Raster& picture, const Box& box) {
  const int x0 = std::max(0, static_cast<int>(box.left));
  const int x1 = std::min(picture.width() - 1, static_cast<int>(box.right));
  const int y0 = std::max(0, static_cast<int>(box.top));
  const int y1 = std::min(picture.height() - 1, static_cast<int>(box.bottom));
  constexpr int kEdge = 24;
  long pairs = 0, edges = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = picture.pixel(x, y);
      for (const uint8_t* q : {picture.pixel(x + 1, y), picture.pixel(x, y + 1)}) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(p[c] - q[c]));
        ++pairs;
        if (d > kEdge) ++edges;
      }
    }
  return pairs == 0 ? 0 : static_cast<double>(edges) / pairs;
}

}  // namespace

// The menu's handle hangs in the top right corner and the arrow sits near the bottom right one;
// a roof, a branch or a planet behind either makes the button hard to find. Behind both, at
// every shape from 4:3 to 21:9, a background shows only sky, wall or floor: a few long edges (a
// horizon, floorboards, the folds of a curtain) may cross a box, never the many small edges of
// leaves, flowers or furniture, which the backgrounds once had there (two to five per cent).
TEST(Backgrounds, CornersBehindTheButtonsAreCalm) {
  if (!std::filesystem::exists(kMedium + "fonts/roboto_white_36/font.fnt"))
    GTEST_SKIP() << "no generated asset tree at " << DOTGAME_ASSET_ROOT;
  constexpr double kDesignHeight = 768, kDesignWidth = 1280;
  constexpr double kArrowPixels = 200, kArrowScale = 0.6, kHandleW = 160, kHandleH = 80;
  constexpr double kMaxEdges = 0.02;
  Catalogue catalogue;
  ASSERT_TRUE(catalogue.load(kSource + "/assets/catalogue.tsv",
                             kSource + "/assets/pictures/art-sources.tsv"));
  for (const auto& [folder, path] : catalogue.backgrounds()) {
    Raster picture;
    ASSERT_TRUE(picture.loadPng(kMedium + path)) << path;
    for (auto [name, aspect] :
         {std::pair{"4:3", 4.0 / 3}, std::pair{"16:9", 16.0 / 9}, std::pair{"21:9", 21.0 / 9}}) {
      const double h = kDesignHeight, w = std::ceil(h * aspect - 1e-4);
      const double factor = std::min(kDesignWidth / w, 1.0);  // points = pixels / factor
      const double arrow = kArrowPixels / factor * kArrowScale;
      const double hw = kHandleW / factor, hh = kHandleH / factor;
      const std::pair<const char*, Box> boxes[] = {
          {"arrow", onBackground(w, h, picture.width(), picture.height(), w * 0.94 - arrow / 2,
                                 h * 0.1 - arrow / 2, w * 0.94 + arrow / 2, h * 0.1 + arrow / 2)},
          {"menu handle", onBackground(w, h, picture.width(), picture.height(), w - hw, h - hh, w, h)},
      };
      for (const auto& [what, box] : boxes) {
        const double share = edgeShare(picture, box);
        std::printf("%-20s %-5s %-12s edges %.4f\n", folder.c_str(), name, what, share);
        EXPECT_LE(share, kMaxEdges) << folder << " is busy behind the " << what << " at " << name;
      }
    }
  }
}
