// Checks of the generated backgrounds: their soft gradients must not fall into visible bands.
// Skipped when the tree has not been generated.
#include <gtest/gtest.h>

#include <algorithm>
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
