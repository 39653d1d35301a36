// Checks of the generated asset tree and the committed dot lists, measured with the same code
// that traced them. Skipped when the tree has not been generated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "engine/image/Image.h"
#include "engine/text/BitmapFont.h"
#include "tools/assetgen/AssetPlan.h"
#include "tools/assetgen/DotsFile.h"
#include "tools/assetgen/JobRunner.h"
#include "tools/assetgen/Silhouette.h"

using namespace assetgen;

namespace {

const std::string kSource = DOTGAME_SOURCE_DIR;
const std::string kMedium = std::string(DOTGAME_ASSET_ROOT) + "/medium/";

// How the game draws a dot: its disc at 0.5 of the dot picture, its number at 0.8 of the font,
// over a finished picture drawn at 0.9 of its 800 px width (25 cells).
constexpr double kDiscScale = 0.5, kLabelScale = 0.8, kPictureScale = 0.9;
// Clear space a child needs between two discs, in cells.
constexpr double kDiscGapCells = 0.15;

// The widest extent of a dot picture's visible pixels: the disc as drawn, in picture pixels.
double visibleDiameter(const Raster& dot) {
  int left = dot.width(), right = -1, top = dot.height(), bottom = -1;
  for (int y = 0; y < dot.height(); ++y)
    for (int x = 0; x < dot.width(); ++x)
      if (dot.alpha(x, y) > 0) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  return right < 0 ? 0.0 : std::max(right - left + 1, bottom - top + 1);
}

// The disc's diameter in grid cells on the narrowest and widest screens the game meets. The
// visible height is always 768 points; wider than 5:3 the content scale drops below 1, which
// enlarges pictures and dots alike, so the figure must not depend on the shape.
double discCells(double diameterPx) {
  double worst = 0;
  for (double aspect : {4.0 / 3, 16.0 / 10, 5.0 / 3, 16.0 / 9, 2.0, 21.0 / 9}) {
    double visibleWidth = std::ceil(768 * aspect), factor = std::min(1280 / visibleWidth, 1.0);
    double cellPoints = DotGrid::kPictureWidth / factor * kPictureScale / DotGrid::kColumns;
    worst = std::max(worst, diameterPx * kDiscScale / factor / cellPoints);
  }
  return worst;
}

class AssetTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    plan_ = new AssetPlan({kSource, ""});
    loaded_ = plan_->load() && DotsFile::load(kSource + "/assets/pictures/dots.json", dots_);
  }
  static void TearDownTestSuite() {
    delete plan_;
    plan_ = nullptr;
  }
  void SetUp() override {
    if (!std::filesystem::exists(kMedium + "fonts/roboto_white_36/font.fnt"))
      GTEST_SKIP() << "no generated asset tree at " << DOTGAME_ASSET_ROOT;
    ASSERT_TRUE(loaded_) << "catalogue, art map, icon sets or dots.json unreadable";
  }
  static const Catalogue& catalogue() { return plan_->catalogue(); }
  static AssetPlan* plan_;
  static bool loaded_;
  static DotLists dots_;
};

AssetPlan* AssetTree::plan_ = nullptr;
bool AssetTree::loaded_ = false;
DotLists AssetTree::dots_;

}  // namespace

TEST_F(AssetTree, EveryFileTheGameNamesDecodes) {
  std::vector<std::string> names;
  for (const Picture& p : catalogue().pictures()) names.push_back(p.picture), names.push_back(p.background);
  for (const std::string& name : AssetPlan::interfaceNames()) names.push_back(name + ".png");
  names.push_back("fonts/roboto_white_36/font_0.png");
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& name : names) {
    engine::Image image;
    EXPECT_TRUE(image.initWithFile(kMedium + name)) << name;
  }
  // The string tables are copied as they are: the same bytes, in the asset root.
  for (const char* table : {"json/en.json", "json/ru.json"}) {
    std::ifstream source(kSource + "/assets/" + table), copy(std::string(DOTGAME_ASSET_ROOT) + "/" + table);
    std::stringstream a, b;
    a << source.rdbuf();
    b << copy.rdbuf();
    EXPECT_FALSE(b.str().empty()) << table;
    EXPECT_EQ(a.str(), b.str()) << table;
  }
}

TEST_F(AssetTree, FontParsesAndCoversDigitsLatinAndCyrillic) {
  std::ifstream in(kMedium + "fonts/roboto_white_36/font.fnt");
  std::stringstream text;
  text << in.rdbuf();
  engine::BitmapFont font;
  ASSERT_TRUE(font.parse(text.str(), "fonts/roboto_white_36/font.fnt"));
  ASSERT_EQ(font.pages().size(), 1u);
  EXPECT_EQ(font.pages()[0], "fonts/roboto_white_36/font_0.png");
  for (uint32_t c : {uint32_t{'0'}, uint32_t{'9'}, uint32_t{'A'}, uint32_t{'z'}, uint32_t{'?'}, 0x410u, 0x44fu, 0x401u}) EXPECT_TRUE(font.glyph(c)) << c;
}

TEST_F(AssetTree, EveryNumberFitsInsideBothDiscs) {
  std::ifstream in(kMedium + "fonts/roboto_white_36/font.fnt");
  std::stringstream text;
  text << in.rdbuf();
  engine::BitmapFont font;
  ASSERT_TRUE(font.parse(text.str(), "fonts/roboto_white_36/font.fnt"));
  int most = 0;
  for (const Picture& p : catalogue().pictures()) most = std::max(most, p.dots);
  for (const char* name : {"dot_blue.png", "dot_purple.png"}) {
    Raster dot;
    ASSERT_TRUE(dot.loadPng(kMedium + name)) << name;
    double radius = visibleDiameter(dot) * kDiscScale / 2;  // points, content scale 1
    // Unlike a disc drawn too small, a font baked too small would make the number hard to read.
    EXPECT_GE(font.glyph('8')->height * kLabelScale, radius * 0.9) << "digits too small on " << name;
    for (int number = 1; number <= most; ++number) {
      // The label is centred on the dot: its box is the line's height by the sum of advances.
      std::string digits = std::to_string(number);
      double width = 0;
      for (char c : digits) width += font.glyph(static_cast<uint32_t>(c))->xAdvance;
      double pen = -width / 2, reach = 0;
      for (char c : digits) {
        const engine::BitmapGlyph* g = font.glyph(static_cast<uint32_t>(c));
        for (double x : {pen + g->xOffset, pen + g->xOffset + g->width})
          for (double y : {g->yOffset - font.lineHeight() / 2.0, g->yOffset + g->height - font.lineHeight() / 2.0})
            reach = std::max(reach, std::hypot(x, y) * kLabelScale);
        pen += g->xAdvance;
      }
      EXPECT_LE(reach, radius) << number << " sticks out of " << name;
    }
  }
}

TEST_F(AssetTree, DiscsOfADotListNeverTouch) {
  Raster blue, purple;
  ASSERT_TRUE(blue.loadPng(kMedium + "dot_blue.png") && purple.loadPng(kMedium + "dot_purple.png"));
  // The touch reach is measured from the picture's canvas, so the canvas keeps its size.
  EXPECT_EQ(blue.width(), 96);
  EXPECT_EQ(blue.height(), 96);
  const double disc = discCells(std::max(visibleDiameter(blue), visibleDiameter(purple)));
  double worst = 1e9;
  std::string worstAt;
  int tooClose = 0, overlapping = 0, dotOneCovered = 0;
  for (const Picture& p : catalogue().pictures()) {
    const std::vector<GridPoint>& list = *DotsFile::find(dots_, p.word);
    bool coversOne = false;
    for (size_t i = 0; i < list.size(); ++i)
      for (size_t j = i + 1; j < list.size(); ++j) {
        double gap = DotGrid::distance(list[i], list[j]) - disc;
        tooClose += gap < kDiscGapCells;
        overlapping += gap < 0;
        coversOne = coversOne || (i == 0 && gap < 0);
        if (gap < worst) worst = gap, worstAt = p.word + " " + std::to_string(i + 1) + "/" + std::to_string(j + 1);
        EXPECT_GE(gap, kDiscGapCells) << p.word << " dots " << i + 1 << " and " << j + 1;
      }
    dotOneCovered += coversOne;
  }
  std::printf("dot discs: %.3f cells across; worst gap %.3f cells (%s); %d pairs closer than %.2f, %d "
              "overlapping; dot 1 covered in %d lists\n",
              disc, worst, worstAt.c_str(), tooClose, kDiscGapCells, overlapping, dotOneCovered);
  RecordProperty("disc_cells", std::to_string(disc));
  RecordProperty("worst_gap_cells", std::to_string(worst));
  EXPECT_EQ(dotOneCovered, 0);
}

TEST_F(AssetTree, PicturesAndBackgroundsHaveTheirSizes) {
  for (const Picture& p : catalogue().pictures()) {
    engine::Image picture, background;
    ASSERT_TRUE(picture.initWithFile(kMedium + p.picture)) << p.picture;
    EXPECT_EQ(picture.width(), 800) << p.picture;
    EXPECT_EQ(picture.height(), 480) << p.picture;
    // Covering a 21:9 screen (1707 x 768 points) must never need upscaling.
    ASSERT_TRUE(background.initWithFile(kMedium + p.background)) << p.background;
    EXPECT_GE(background.width(), 1707) << p.background;
    EXPECT_GE(background.height(), 768) << p.background;
  }
}

TEST_F(AssetTree, DotListsKeepTheRules) {
  for (const Picture& p : catalogue().pictures()) {
    const std::vector<GridPoint>* list = DotsFile::find(dots_, p.word);
    ASSERT_TRUE(list) << p.word << " has no dots";
    for (const std::string& problem : DotGrid::ruleViolations(*list, p.dots))
      ADD_FAILURE() << p.word << ": " << problem;
  }
  for (const auto& [word, fixed] : plan_->fixedDots())
    EXPECT_EQ(*DotsFile::find(dots_, word), fixed) << word << " differs from its given list";
  EXPECT_EQ(*DotsFile::find(dots_, "Lake"), *DotsFile::find(dots_, "Whale"));
  // Written back, the committed file is byte for byte what the tracer would write.
  std::ifstream in(kSource + "/assets/pictures/dots.json");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(DotsFile::format(dots_), text.str());
}

TEST_F(AssetTree, CatalogueNamesTheArtEachPictureIsMadeFrom) {
  // The art map gives every picture its art; one that reuses another's file ("same file as
  // Whale") must name a picture of the catalogue with that very file and art of its own.
  for (const Picture& p : catalogue().pictures()) {
    EXPECT_FALSE(p.art.empty()) << p.word;
    const std::string same = "same file as ";
    if (p.art.rfind(same, 0) != 0) continue;
    const Picture* owner = catalogue().find(p.art.substr(same.size()));
    ASSERT_NE(owner, nullptr) << p.word << ": " << p.art;
    EXPECT_EQ(owner->picture, p.picture) << p.word;
    EXPECT_NE(owner->art.rfind("same", 0), 0u) << p.word;
  }
  ASSERT_NE(catalogue().find("Lake"), nullptr);
  EXPECT_EQ(catalogue().find("Lake")->art, "same file as Whale");
}

TEST_F(AssetTree, DotsLieOnTheirDrawingsEdgeAndTraceItsShape) {
  std::vector<std::pair<double, std::string>> overlaps;
  for (const Picture& p : catalogue().pictures()) {
    Raster picture;
    ASSERT_TRUE(picture.loadPng(kMedium + p.picture)) << p.picture;
    const std::vector<GridPoint>* list = DotsFile::find(dots_, p.word);
    ASSERT_TRUE(list) << p.word;
    Silhouette drawn = Silhouette::fromAlpha(picture);
    for (size_t i = 0; i < list->size(); ++i) {
      double d = drawn.edgeDistance(DotGrid::toPixel((*list)[i]), 40);
      EXPECT_LE(d, DotGrid::kEdgeTolerancePx)
          << p.word << " dot " << i + 1 << " (" << (*list)[i].x << ", " << (*list)[i].y << ") is " << d
          << " px from the drawing's edge";
    }
    overlaps.emplace_back(Silhouette::forTracing(picture).overlap(*list), p.word);
  }
  std::sort(overlaps.begin(), overlaps.end());
  double median = overlaps[overlaps.size() / 2].first;
  std::printf("dot polygon overlap with the silhouette: median %.3f, minimum %.3f (%s)\n", median,
              overlaps.front().first, overlaps.front().second.c_str());
  RecordProperty("overlap_median", std::to_string(median));
  RecordProperty("overlap_minimum", std::to_string(overlaps.front().first));
  // Traced once, a thin part leaves some of the drawing outside the outline; not much of it.
  EXPECT_GE(median, 0.85);
  EXPECT_GE(overlaps.front().first, 0.7) << overlaps.front().second;
}

TEST_F(AssetTree, GeneratingTwiceGivesTheSameBytes) {
  // A composed picture, a drawn one, a background and the font: every kind of job.
  std::vector<AssetJob> jobs;
  for (AssetJob& job : plan_->jobs())
    if (job.label.find("item_fruits") != std::string::npos || job.label.find("item_whale") != std::string::npos ||
        job.label.find("item_background_air") != std::string::npos || job.label.find("font.fnt") != std::string::npos)
      jobs.push_back(std::move(job));
  ASSERT_EQ(jobs.size(), 4u);
  // Its own directory: several builds of the tests may run at once on one machine.
  auto dir = std::filesystem::temp_directory_path() / ("asset_tests_twice-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  auto bytesOf = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  for (const char* run : {"a", "b"}) {
    RunSummary summary = JobRunner::run(jobs, (dir / run).string(), (dir / run / "stamps").string(), 0, "twice");
    ASSERT_EQ(summary.built, 4) << run;
  }
  for (const AssetJob& job : jobs)
    for (const std::string& out : job.outputs) {
      std::string a = bytesOf(dir / "a" / out);
      EXPECT_FALSE(a.empty()) << out;
      EXPECT_EQ(a, bytesOf(dir / "b" / out)) << out << " differs between two runs";
    }
  std::filesystem::remove_all(dir);
}
