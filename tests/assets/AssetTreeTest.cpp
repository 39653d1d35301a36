// Checks of the generated asset tree and the committed dot lists, measured with the same code
// that traced them. Skipped when the tree has not been generated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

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
  EXPECT_GE(font.lineHeight(), 36);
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
}

TEST_F(AssetTree, GeneratingTwiceGivesTheSameBytes) {
  // A composed picture, a drawn one, a background and the font: every kind of job.
  std::vector<AssetJob> jobs;
  for (AssetJob& job : plan_->jobs())
    if (job.label.find("item_fruits") != std::string::npos || job.label.find("item_whale") != std::string::npos ||
        job.label.find("item_background_air") != std::string::npos || job.label.find("font.fnt") != std::string::npos)
      jobs.push_back(std::move(job));
  ASSERT_EQ(jobs.size(), 4u);
  auto dir = std::filesystem::temp_directory_path() / "asset_tests_twice";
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
