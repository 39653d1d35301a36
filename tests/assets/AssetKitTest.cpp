// The generator's building blocks on fixtures small enough to show a fault.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "tools/assetgen/Catalogue.h"
#include "tools/assetgen/DotTracer.h"
#include "tools/assetgen/DotsFile.h"
#include "tools/assetgen/FontBaker.h"
#include "tools/assetgen/IconSet.h"
#include "tools/assetgen/JobRunner.h"
#include "tools/assetgen/Silhouette.h"
#include "tools/assetgen/SvgRenderer.h"

using namespace assetgen;

namespace {

// The document and the raster are both 800 x 480, so coordinates in a fixture are picture pixels
// one to one.
Raster pictureOf(const std::string& svgBody) {
  return SvgRenderer::render("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"480\">" +
                                 svgBody + "</svg>",
                             800, 480, "fixture");
}

// The process id keeps test runs going on side by side apart. The directory is emptied on each
// call, so a second call with the same name wipes the files of the first.
std::filesystem::path scratch(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("asset_tests_" + name + "_" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

// The art map and the catalogue must name the same pictures: a picture without an art row would
// quietly be drawn as a placeholder, an art row for a misspelt word would never be used.
TEST(Catalogue, ArtMapAndCatalogueNameTheSamePicturesAndBuiltValuesAreLeftOut) {
  const std::string header = "value\tword\tfolder\tbackground\tpicture\tsound\tdots\tgroup\tplace\tbuilds\n";
  const std::string cactus = "0\tCactus\tf\tf/b.png\tf/c.png\tcactus\t12\t1\t1\n";
  // The last column names the picture that this value builds, so the row leaves its own files and
  // dots empty. Cactus2 must then need no art row and be missing from the pictures.
  const std::string again = "1\tCactus2\t\t\t\t\t\t1\t2\tCactus\n";
  struct Case {
    const char* name;
    std::string catalogue, art;
    bool loads;
    std::vector<std::string> words;  // the pictures of their own when it loads
  };
  const Case cases[] = {
      {"a value that builds another picture", header + cactus + again, "picture\tsource\nCactus\tdraw\n", true,
       {"Cactus"}},
      {"a picture without an art row", header + cactus + again, "picture\tsource\n", false, {}},
      {"an art row for no picture", header + cactus, "picture\tsource\nCactus\tdraw\nCactis\tdraw\n", false, {}},
      {"a picture without its files", header + "0\tCactus\tf\t\t\tcactus\t12\n", "picture\tsource\nCactus\tdraw\n",
       false, {}},
  };
  const std::filesystem::path dir = scratch("catalogue");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir / "catalogue.tsv") << c.catalogue;
    std::ofstream(dir / "art.tsv") << c.art;
    Catalogue catalogue;
    ASSERT_EQ(catalogue.load((dir / "catalogue.tsv").string(), (dir / "art.tsv").string()), c.loads);
    // For a refused catalogue only the verdict counts; what it holds afterwards is not looked at.
    if (!c.loads) continue;
    std::vector<std::string> words;
    for (const Picture& p : catalogue.pictures()) words.push_back(p.word);
    EXPECT_EQ(words, c.words);
  }
  std::filesystem::remove_all(dir);
}

TEST(DotTracer, RectangleGetsItsCornersClockwiseFromBottomLeft) {
  Raster picture = pictureOf("<rect x='100' y='90' width='600' height='300' fill='#f00'/>");
  TraceResult result = DotTracer::trace(picture, 4);
  ASSERT_TRUE(result.ok()) << result.problem;
  // Grid: x = px / 32, y = (480 - py) / 32; on screen clockwise from the bottom-left corner.
  const GridPoint expected[] = {{3.1, 2.8}, {3.1, 12.2}, {21.9, 12.2}, {21.9, 2.8}};
  // The left edge at 100 px is 3.125 cells and the right at 700 is 21.875; the bottom at 390 gives
  // (480 - 390) / 32 = 2.8125 and the top at 90 gives 12.1875. The expected values are these in
  // tenths. Dots are compared by index, so a different starting corner or direction fails too.
  ASSERT_EQ(result.dots.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(result.dots[i].x, expected[i].x, 0.15) << "dot " << i + 1;
    EXPECT_NEAR(result.dots[i].y, expected[i].y, 0.15) << "dot " << i + 1;
  }
}

TEST(DotTracer, SeparatePartsAreTracedAsOneOutlineWithinTheRules) {
  // Two discs 60 px apart (like a pair of cherries): one loop, every dot on a real edge.
  Raster picture = pictureOf("<circle cx='250' cy='240' r='150' fill='#c00'/>"
                             "<circle cx='560' cy='240' r='100' fill='#c00'/>");
  TraceResult result = DotTracer::trace(picture, 16);
  ASSERT_TRUE(result.ok()) << result.problem;
  EXPECT_TRUE(DotGrid::ruleViolations(result.dots, 16).empty());
  // Taken from the picture as drawn, with no gap closed, so a dot out in the space between the
  // discs counts as off the edge.
  Silhouette raw = Silhouette::fromAlpha(picture);
  bool onRight = false;
  for (const GridPoint& dot : result.dots) {
    EXPECT_LE(raw.edgeDistance(DotGrid::toPixel(dot), 20), DotGrid::kEdgeTolerancePx);
    // The left disc ends at x = 400 and the right one spans 460 to 660, so a dot beyond 500 can
    // only belong to the right one.
    onRight = onRight || DotGrid::toPixel(dot).x > 500;
  }
  EXPECT_TRUE(onRight) << "the smaller part got no dot";
  EXPECT_EQ(DotTracer::trace(picture, 16).dots, result.dots) << "tracing is not deterministic";
}

TEST(DotTracer, ThinTailGetsOneBumpAndTheOutlineNeverCrosses) {
  // A body with a bent tail 0.75 cells thick: dots up one side and down the other would sit
  // across the tail from each other; traced once, the tail is a single bump.
  const PixelPoint spine[] = {{380, 300}, {560, 300}, {560, 120}, {730, 120}};
  Raster picture = pictureOf("<circle cx='230' cy='300' r='150' fill='#c60'/>"
                             "<path d='M380 300 L560 300 L560 120 L730 120' stroke='#c60' stroke-width='24' "
                             "fill='none'/>");
  TraceResult result = DotTracer::trace(picture, 20);
  ASSERT_TRUE(result.ok()) << result.problem;
  EXPECT_TRUE(DotGrid::ruleViolations(result.dots, 20).empty());
  int left = 0, right = 0;
  bool tip = false;
  for (const GridPoint& dot : result.dots) {
    PixelPoint p = DotGrid::toPixel(dot);
    // The body's circle ends at 230 + 150 = 380 px; the further 20 px keep dots at the joint from
    // being counted as tail.
    if (p.x < 400) continue;  // the body
    // Within one cell (32 px) of the tail's end a dot belongs to neither side, so it is noted as
    // the tip and left out of the count.
    if (std::hypot(p.x - 730, p.y - 120) < 32) {
      tip = true;
      continue;
    }
    // The side of the tail's spine the dot is on, from the nearest stretch of the spine.
    double nearest = 1e9, side = 0;
    for (int k = 0; k < 3; ++k) {
      PixelPoint a = spine[k], b = spine[k + 1];
      double vx = b.x - a.x, vy = b.y - a.y, length2 = vx * vx + vy * vy;
      // How far along the stretch the point nearest to the dot lies, from 0 to 1; the clamp keeps
      // it from running past either end.
      double t = std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / length2, 0.0, 1.0);
      double d = std::hypot(p.x - a.x - t * vx, p.y - a.y - t * vy);
      // The sign of the cross product tells the side. On the first stretch, which runs right by
      // 180 px, a dot 12 px lower gives 180 x 12 = 2160, positive, and is counted as right; one 12
      // px higher is counted as left. Distance and side change together, so the side is that of
      // the nearest stretch.
      if (d < nearest) nearest = d, side = vx * (p.y - a.y) - vy * (p.x - a.x);
    }
    (side < 0 ? left : right) += 1;
  }
  EXPECT_TRUE(tip) << "the tail's tip got no dot";
  EXPECT_GT(left + right, 1) << "the bent tail is not followed";
  // One side must stay empty: dots on both would be the outline going up the tail and down again.
  EXPECT_TRUE(left == 0 || right == 0) << "the tail is traced along both of its sides: " << left << " and " << right;
}

TEST(DotTracer, RefusesWhatCannotCarryTheDots) {
  EXPECT_FALSE(DotTracer::trace(Raster(800, 480), 8).ok());   // nothing drawn
  EXPECT_FALSE(DotTracer::trace(Raster(400, 240), 8).ok());   // wrong size
  // The outline is 2 x pi x 40, about 251 px or 7.9 cells, while twenty steps of 1.2 cells need
  // 24.
  Raster tiny = pictureOf("<circle cx='400' cy='240' r='40' fill='#000'/>");
  EXPECT_FALSE(DotTracer::trace(tiny, 20).ok());  // 20 dots 1.2 cells apart do not fit
}

TEST(Silhouette, ClosingBridgesNarrowGapsOnlyAndFillingClosesHoles) {
  Silhouette s(100, 40);
  auto bar = [&](int x0, int x1) {
    for (int y = 10; y < 30; ++y)
      for (int x = x0; x < x1; ++x) s.set(x, y, true);
  };
  bar(5, 30), bar(34, 60), bar(80, 95);  // a 4 px gap and a 20 px gap
  // Three pixels from either side meet across the gap of 4 but not across the one of 20. Column 32
  // lies in the first gap and column 70 in the middle of the second.
  Silhouette closed = s.closed(3);
  EXPECT_TRUE(closed.at(32, 20));
  EXPECT_FALSE(closed.at(70, 20));
  EXPECT_TRUE(closed.at(5, 10)) << "closing ate a corner";

  Silhouette ring(50, 50);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) {
      // A ring from radius 10 to 20 about (25, 25): its hole is cut off from the outside, so
      // filling must set the centre.
      double r = std::hypot(x - 25, y - 25);
      ring.set(x, y, r > 10 && r < 20);
    }
  EXPECT_FALSE(ring.at(25, 25));
  EXPECT_TRUE(ring.holesFilled().at(25, 25));
}

TEST(Silhouette, OverlapOfDotPolygon) {
  Raster picture = pictureOf("<rect x='160' y='96' width='480' height='288' fill='#00f'/>");
  Silhouette s = Silhouette::fromAlpha(picture);
  // The rectangle's own corners: full overlap; the left half of it: one half.
  EXPECT_NEAR(s.overlap({{5, 3}, {5, 12}, {20, 12}, {20, 3}}), 1.0, 0.01);
  // x = 12.5 is halfway between 5 and 20. This polygon lies wholly inside the picture, so 0.5
  // shows that picture left uncovered lowers the result.
  EXPECT_NEAR(s.overlap({{5, 3}, {5, 12}, {12.5, 12}, {12.5, 3}}), 0.5, 0.01);
  // Two points enclose no area; the result must be exactly zero.
  EXPECT_EQ(s.overlap({{5, 3}, {5, 12}}), 0.0);
}

// Only whether the list of violations is empty gets compared, so a refused row should break a
// single rule: with two broken, the loss of one check would not show. The first row puts dots at
// (0.2, 0.3) and (24.5, 14.8), which are still allowed, while 0.1 across and 14.9 up are refused.
TEST(DotGrid, RuleViolations) {
  struct Case {
    std::vector<GridPoint> dots;
    int count;
    bool ok;
  } cases[] = {
      {{{0.2, 0.3}, {24.5, 14.8}, {12, 7}}, 3, true},
      {{{0.2, 0.3}, {24.5, 14.8}}, 3, false},            // count
      {{{0.1, 5}, {10, 5}}, 2, false},                   // left of the box
      {{{3, 14.9}, {10, 5}}, 2, false},                  // above the box
      {{{3, 5}, {4.1, 5}}, 2, false},                    // 1.1 cells apart
      {{{3, 5}, {4.2, 5}}, 2, true},                     // exactly the minimum
      {{{3.25, 5}, {10, 5}}, 2, false},                  // not whole tenths
      {{{3, 3}, {3, 10}, {10, 10}, {10, 3}}, 4, true},   // a square
      {{{3, 3}, {10, 10}, {10, 3}, {3, 10}}, 4, false},  // a bow tie: the outline crosses itself
      {{{3, 3}, {3, 10}, {3, 6}, {10, 6}}, 4, false},    // doubling back along its own side
  };
  for (const Case& c : cases)
    EXPECT_EQ(DotGrid::ruleViolations(c.dots, c.count).empty(), c.ok)
        << "first dot (" << c.dots[0].x << ", " << c.dots[0].y << ")";
}

TEST(DotsFile, RoundTripsByteForByte) {
  auto dir = scratch("dots");
  const std::string text = "{\n  \"Whale\": [[17, 0.5], [12, 1], [24.5, 3.5]],\n  \"Ant\": [[0.2, 14.8]]\n}\n";
  std::ofstream(dir / "dots.json") << text;
  DotLists lists;
  ASSERT_TRUE(DotsFile::load((dir / "dots.json").string(), lists));
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].first, "Whale");  // file order, not sorted
  // Comparing the whole text also fixes the layout: whole numbers are written without a fraction,
  // as 17 and not 17.0.
  EXPECT_EQ(DotsFile::format(lists), text);
  // Valid JSON, but the dot has one coordinate instead of two.
  std::ofstream(dir / "bad.json") << "{\"Whale\": [[1]]}";
  EXPECT_FALSE(DotsFile::load((dir / "bad.json").string(), lists));
}

TEST(IconSet, ResolvesAliasesWithFlipsAndRefusesUnknownNames) {
  auto dir = scratch("icons");
  std::ofstream(dir / "icons.json")
      << R"({"prefix":"t","width":32,"height":32,"icons":{"left":{"body":"<path d='M0 0h8v8z'/>"},)"
      << R"("wide":{"body":"<rect width='48' height='16'/>","width":48,"height":16}},)"
      << R"("aliases":{"right":{"parent":"left","hFlip":true},"again":{"parent":"right"}}})";
  IconSet set;
  ASSERT_TRUE(set.load((dir / "icons.json").string()));
  auto left = set.body("left");
  ASSERT_TRUE(left);
  EXPECT_EQ(left->markup.find("scale"), std::string::npos);
  // This alias leads to "right", which leads to "left"; only the middle step asks for the flip, so
  // it must be carried through the chain.
  auto again = set.body("again");
  ASSERT_TRUE(again);
  EXPECT_NE(again->markup.find("scale(-1 1)"), std::string::npos);
  auto wide = set.svg("wide");
  ASSERT_TRUE(wide);
  // The icon's own 48 x 16 must win over the 32 x 32 given for the whole set.
  EXPECT_NE(wide->find("viewBox=\"0 0 48 16\""), std::string::npos);
  EXPECT_FALSE(set.body("missing"));
  std::ofstream(dir / "broken.json") << "{\"icons\": 3}";
  EXPECT_FALSE(IconSet().load((dir / "broken.json").string()));
}

TEST(SvgRenderer, FittingTrimsPaddingAndCentres) {
  // A small square far off-centre in a big padded document comes out filling the height.
  Raster out = SvgRenderer::renderFitted(
      "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
      "<rect x='10' y='60' width='20' height='20'/></svg>",
      800, 480, 16, "square");
  ASSERT_FALSE(out.empty());
  PixelBox box = SvgRenderer::opaqueBox(out, 127);
  // With a margin of 16 the square may fill 480 - 2 x 16 = 448 px of height, so it runs from 16 to
  // 464, centred on 800 / 2 = 400 across.
  EXPECT_NEAR(box.top, 16, 1);
  EXPECT_NEAR(box.bottom, 464, 1);
  EXPECT_NEAR((box.left + box.right) / 2.0, 400, 1);
  // Markup that breaks off must give an empty raster, which is how callers learn of the failure.
  EXPECT_TRUE(SvgRenderer::render("<svg", 10, 10, "broken").empty());
}

TEST(JobRunner, SkipsWhatIsCurrentAndRedoesWhatChangedOrWentMissing) {
  auto dir = scratch("jobs");
  int builds = 0;
  auto job = [&](const std::string& key) {
    AssetJob j;
    // emplace_back returns the new element, so this one statement sets both the output and the
    // label.
    j.label = j.outputs.emplace_back("a/out.txt");
    j.key = key;
    // The key is captured by value because the job outlives this call; the counter is captured by
    // reference so that all jobs add to the same one.
    j.build = [&builds, key](const std::string& root) {
      ++builds;
      std::filesystem::create_directories(root + "/a");
      std::ofstream(root + "/a/out.txt") << key;
      return true;
    };
    return std::vector<AssetJob>{j};
  };
  const std::string root = (dir / "tree").string(), stamps = (dir / "stamps").string();
  auto jobs = job("one");
  EXPECT_EQ(JobRunner::run(jobs, root, stamps, 2, "test").built, 1);
  EXPECT_EQ(JobRunner::run(jobs, root, stamps, 2, "test").upToDate, 1);
  // Same output, other key: the file is still there, so only the key can cause this build.
  auto changed = job("two");
  EXPECT_EQ(JobRunner::run(changed, root, stamps, 2, "test").built, 1);
  // Here the key is unchanged and only the output is gone, which must be enough to build again.
  std::filesystem::remove(root + "/a/out.txt");
  EXPECT_EQ(JobRunner::run(changed, root, stamps, 2, "test").built, 1);
  // The builds for "one", for "two" and for the deleted file; the run that reported upToDate added
  // none.
  EXPECT_EQ(builds, 3);

  AssetJob failing = job("three").front();
  failing.build = [](const std::string&) { return false; };
  std::vector<AssetJob> failingJobs{failing};
  EXPECT_EQ(JobRunner::run(failingJobs, root, stamps, 1, "test").failed, 1);
  // The output of the last good build still exists, so a stamp left by the failed run would make
  // this one count as up to date.
  EXPECT_EQ(JobRunner::run(failingJobs, root, stamps, 1, "test").failed, 1) << "a failure was stamped";
}

TEST(FontBaker, BakesEveryDigitWithItsEdge) {
  std::string roboto = FontBaker::findRoboto();
  ASSERT_FALSE(roboto.empty()) << "install fonts-roboto";
  BakedFont font;
  // 0x416 is a Cyrillic letter, beyond the digits. The descriptor gives codes in decimal, so it
  // appears as 1046 and '7' as 55.
  ASSERT_TRUE(FontBaker::bake(roboto, FontStyle{}, {'0', '7', 0x416}, font));
  // The space after the number keeps a longer id such as 550 from matching.
  EXPECT_NE(font.descriptor.find("char id=55 "), std::string::npos);
  EXPECT_NE(font.descriptor.find("char id=1046 "), std::string::npos);
  EXPECT_NE(font.descriptor.find("page id=0 file=\"font_0.png\""), std::string::npos);
  // Both white fill and the dark edge are on the page.
  bool white = false, dark = false;
  for (int y = 0; y < font.page.height(); ++y)
    for (int x = 0; x < font.page.width(); ++x) {
      const uint8_t* p = font.page.pixel(x, y);
      // Only pixels with a full fourth channel count, so a half-transparent blend at a glyph's rim
      // cannot pass for fill or edge.
      if (p[3] == 255 && p[0] == 255 && p[1] == 255 && p[2] == 255) white = true;
      if (p[3] == 255 && p[0] < 64 && p[1] < 64) dark = true;
    }
  EXPECT_TRUE(white);
  EXPECT_TRUE(dark);
  EXPECT_FALSE(FontBaker::bake("/nonexistent.ttf", FontStyle{}, {'0'}, font));
}
