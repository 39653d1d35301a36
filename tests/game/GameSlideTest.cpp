/*
 * Checks the picture catalogue as plain data, then the slides built from it on a headless engine.
 * The Catalogue tests need no engine: they compare dot lists, ranges, paths and sound names
 * directly. The Slide tests first write pictures into the test's own asset folder, then start an
 * engine, then call createWithType and read back scale, position, cell size and numbered points.
 * Catalogue dots lie on a 25 by 15 grid, and the slide turns them into scene points. The last test
 * covers refusal, where the result is null and a message says why.
 */
#include <gtest/gtest.h>

#include <set>

#include "GameSlide.h"
#include "GameTestEnvironment.h"
#include "MainImage.h"
#include "TrazelPoint.h"
#include "engine/base/Log.h"
#include "engine/scene/Sprite.h"

using PictureName = GameSlide::PictureName;

namespace {

using Dots = std::vector<std::pair<float, float>>;

// Dereferences the lookup unchecked, so the name must have an entry; a value such as 135 gives
// null.
const GameSlide::CatalogueEntry& entry(PictureName name) { return *GameSlide::catalogueEntry(name); }

// Keeps the catalogue's order, which matters because a dot's place in the list becomes its number
// on the slide.
Dots dotsOf(PictureName name) {
  Dots dots;
  for (const GameSlide::AbstractPoint& p : entry(name).dots) dots.emplace_back(p.x, p.y);
  return dots;
}

// The part before the first slash: "items_sealife/item_whale.png" gives "items_sealife". A path
// without a slash comes back whole.
std::string folderOf(const char* path) { return std::string(path).substr(0, std::string(path).find('/')); }

}  // namespace

TEST(Catalogue, theGivenDotListsAreUsedAsWritten) {
  const Dots balalaika = {{7, 1.6f}, {11.2f, 7}, {11.5f, 11}, {10.5f, 13.5f}, {14, 13.5f}, {13.8f, 11}, {13.6f, 7}, {18, 1.6f}};
  const Dots starfish = {{12.5f, 2}, {5, 0.3f}, {6, 5}, {2.3f, 10}, {8, 10.5f}, {12.5f, 14.8f}, {16, 10.2f}, {22, 9.5f},
                         {18.5f, 5.5f}, {19.2f, 0.5f}};
  const Dots whale = {{17, 0.5f}, {12, 1}, {8, 1}, {3.3f, 4}, {3, 9}, {1, 10.2f}, {0.2f, 14}, {4, 12.8f}, {6, 14.5f},
                      {8.5f, 12.2f}, {7, 9.5f}, {9.8f, 8.2f}, {14, 9}, {14.5f, 10.8f}, {16, 11}, {17, 12}, {19, 11.5f},
                      {19.5f, 9.8f}, {24, 6.2f}, {24.5f, 3.5f}, {22, 1.8f}};
  const Dots octopus = {{8.5f, 1}, {9.5f, 2.7f}, {7.5f, 4.5f}, {4.3f, 3.3f}, {3.2f, 1.8f}, {1, 2.8f}, {1.5f, 4.8f},
                        {0.2f, 6}, {0.2f, 7.2f}, {6.4f, 10}, {5.5f, 11.5f}, {1, 11.5f}, {1, 13}, {5.5f, 13.4f},
                        {9, 12.5f}, {12.5f, 14}, {17, 13.2f}, {17.3f, 11}, {21, 13}, {24, 9.2f}, {19.8f, 7.8f},
                        {24.5f, 7.3f}, {24, 4.8f}, {21.5f, 5.5f}, {17.8f, 4.8f}, {19.2f, 2.5f}, {17, 1.5f},
                        {13, 3}, {12, 1}};
  EXPECT_EQ(dotsOf(PictureName::Balalaika), balalaika);
  EXPECT_EQ(dotsOf(PictureName::Starfish), starfish);
  EXPECT_EQ(dotsOf(PictureName::Whale), whale);
  // Lake shares the whale's dots and differs in its sound, which is empty.
  EXPECT_EQ(dotsOf(PictureName::Lake), whale);
  EXPECT_EQ(dotsOf(PictureName::Octopus), octopus);
}

TEST(Catalogue, everyPictureIsWellFormed) {
  size_t total = 0;
  std::set<std::string> silent;
  for (int value = 0; value < GameSlide::kPictureCount; ++value) {
    const GameSlide::CatalogueEntry& e = entry(static_cast<PictureName>(value));
    SCOPED_TRACE(e.word);
    // An entry's value must equal the number it is looked up by, so catalogue and enum cannot
    // drift apart.
    EXPECT_EQ(static_cast<int>(e.value), value);
    EXPECT_EQ(folderOf(e.backgroundPath), folderOf(e.picturePath));
    // Both bounds are reached: Balalaika has 8 dots and Octopus 29.
    EXPECT_GE(e.dots.size(), 8u);
    EXPECT_LE(e.dots.size(), 29u);
    // Made anew for each picture, so only a repeat within one picture fails; insert reports false
    // in second when the pair is already there.
    std::set<std::pair<float, float>> seen;
    for (const GameSlide::AbstractPoint& p : e.dots) {
      EXPECT_TRUE(p.x >= 0 && p.x <= 25 && p.y >= 0 && p.y <= 15) << p.x << ", " << p.y;
      EXPECT_TRUE(seen.insert({p.x, p.y}).second) << "two dots at " << p.x << ", " << p.y;
    }
    // Cactus2 shows the same picture as Cactus and is kept out of the sum. Adding or removing a
    // dot in another entry changes the expected total.
    if (value != static_cast<int>(PictureName::Cactus2)) total += e.dots.size();
    if (std::string(e.soundName).empty()) silent.insert(e.word);
  }
  EXPECT_EQ(total, 2172u);
  EXPECT_EQ(silent, (std::set<std::string>{"Ladle", "Lake", "Pipe"}));
  for (PictureName car : {PictureName::Car1, PictureName::Car3, PictureName::Car6}) EXPECT_STREQ(entry(car).soundName, "car");
  EXPECT_STREQ(entry(PictureName::Bicycle2).soundName, "bicycle");
  EXPECT_STREQ(entry(PictureName::Jacket2).soundName, "jacket");
  EXPECT_STREQ(entry(PictureName::Truck2).soundName, "truck");
  EXPECT_STREQ(entry(PictureName::Cactus2).picturePath, entry(PictureName::Cactus).picturePath);
  EXPECT_EQ(GameSlide::catalogueEntry(static_cast<PictureName>(135)), nullptr);
}

// The base SetUp comes first because it makes the asset folder that the two calls after it fill.
class Slide : public GameTestEnvironment {
 protected:
  void SetUp() override {
    GameTestEnvironment::SetUp();
    addDotAssets();
    copyStringTables();
  }
};

// At scale 0.9 the 800 x 480 picture measures 720 x 432, so a cell is 720 / 25 = 28.8 by 432 / 15
// = 28.8. Centred on (683, 384), its lower left corner is (683 - 360, 384 - 216) = (323, 168), the
// offsets used below. Abstract (12.5, 14.8) thus lands at (683, 594.24).
TEST_F(Slide, theWorkedExampleOfTheGeometry) {
  writePicture("medium/items_sealife/item_whale.png", 800, 480);
  writePicture("medium/items_sealife/level_background_sealife.png", 2048, 1536);
  startEngine(1366, 768);

  for (PictureName name : {PictureName::Whale, PictureName::Lake}) {
    GameSlide* slide = GameSlide::createWithType(name);
    ASSERT_NE(slide, nullptr);
    engine::Sprite* background = slide->getBackgroundImage();
    EXPECT_FLOAT_EQ(background->scale(), 1366.0f / 2048.0f);  // the width ratio: it covers the height too
    EXPECT_EQ(background->position(), engine::Vec2(683, 384));
    EXPECT_NEAR(background->boundingBox().size.height, 1024.5f, 1e-3);

    MainImage* picture = slide->getDestinationPicture();
    EXPECT_EQ(picture->opacity(), 0);
    EXPECT_FLOAT_EQ(picture->scale(), 0.9f);
    EXPECT_EQ(picture->position(), engine::Vec2(683, 384));
    EXPECT_EQ(picture->getSoundName(), name == PictureName::Whale ? "whale" : "");
    EXPECT_STREQ(slide->getDestinationImagePath(), "items_sealife/item_whale.png");

    engine::Size cell = slide->getCellSizeForDestinationPicture25And15HOrW();
    EXPECT_FLOAT_EQ(cell.width, 28.8f);
    EXPECT_FLOAT_EQ(cell.height, 28.8f);
    engine::Vec2 top = slide->getRealPointFromAbstractPoint(12.5f, 14.8f);
    EXPECT_NEAR(top.x, 683, 1e-3);
    EXPECT_NEAR(top.y, 594.24, 1e-3);

    const Dots whale = dotsOf(PictureName::Whale);
    const auto& points = *slide->getPointsArray();
    // Stops the test on a mismatch, since the loop indexes both lists with one counter.
    ASSERT_EQ(points.size(), whale.size());
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_EQ(points[i]->getNumber(), static_cast<int>(i + 1));
      EXPECT_NEAR(points[i]->position().x, 28.8 * whale[i].first + 323, 1e-3);
      EXPECT_NEAR(points[i]->position().y, 28.8 * whale[i].second + 168, 1e-3);
    }
  }
}

// The longer side is cut into 25 cells and the shorter into 15, after the 0.9 scale; a square
// counts as upright. The 400 x 400 drum gives 360 / 15 = 24 by 360 / 25 = 14.4.
TEST_F(Slide, cellsFollowTheShapeOfThePicture) {
  struct Case {
    PictureName name;
    const char* file;
    int width, height;
    float cellWidth, cellHeight;
  };
  const Case cases[] = {
      {PictureName::Starfish, "medium/items_sealife/item_starfish.png", 500, 300, 450.0f / 25, 270.0f / 15},
      {PictureName::Balalaika, "medium/item_instrument/item_balalaika.png", 300, 600, 270.0f / 15, 540.0f / 25},
      {PictureName::Drum, "medium/item_instrument/item_drum.png", 400, 400, 360.0f / 15, 360.0f / 25},
  };
  // Must run before the loop below, which overwrites three of these small pictures with the sizes
  // under test; the other way round they would shrink back.
  addPictureAssets();
  for (const Case& c : cases) writePicture(c.file, c.width, c.height);
  startEngine(1366, 768);
  for (const Case& c : cases) {
    GameSlide* slide = GameSlide::createWithType(c.name);
    ASSERT_NE(slide, nullptr);
    engine::Size cell = slide->getCellSizeForDestinationPicture25And15HOrW();
    EXPECT_FLOAT_EQ(cell.width, c.cellWidth) << c.file;
    EXPECT_FLOAT_EQ(cell.height, c.cellHeight) << c.file;
  }
}

TEST_F(Slide, everyValueBuildsItsPicture) {
  addPictureAssets();
  startEngine(1366, 768);
  for (int value = 0; value < GameSlide::kPictureCount; ++value) {
    const GameSlide::CatalogueEntry& e = entry(static_cast<PictureName>(value));
    SCOPED_TRACE(e.word);
    // Usable only until the frame run at the end of this pass, so nothing may hold on to it.
    GameSlide* slide = GameSlide::createWithType(e.value);
    ASSERT_NE(slide, nullptr);
    EXPECT_STREQ(slide->getBackgroundImagePath(), e.backgroundPath);
    EXPECT_STREQ(slide->getDestinationImagePath(), e.picturePath);
    EXPECT_EQ(slide->getSoundName(), e.soundName);
    EXPECT_EQ(slide->getDestinationPicture()->getSoundName(), e.soundName);
    const auto& points = *slide->getPointsArray();
    ASSERT_EQ(points.size(), e.dots.size());
    for (size_t i = 0; i < points.size(); ++i) {
      // Expected positions come from the slide's own conversion, so this proves only that each
      // point went through it; the worked example checks the numbers themselves.
      engine::Vec2 expected = slide->getRealPointFromAbstractPoint(e.dots[i].x, e.dots[i].y);
      EXPECT_EQ(points[i]->getNumber(), static_cast<int>(i + 1));
      EXPECT_EQ(points[i]->position(), expected);
    }
    runFor(1.0 / 60);  // the slides go with each frame's pool
  }
  EXPECT_EQ(engine::logErrorCount(), 0);
}

TEST_F(Slide, aSlideThatCannotBeBuiltIsRefused) {
  addPictureAssets();
  std::filesystem::remove(assets_ / "medium/items_sealife/item_whale.png");
  startEngine(1366, 768);
  // Drops what the start logged, so the count below covers the refused slide alone.
  engine::logClearJournal();

  // The slide says which picture and which file, for the page's line on what is dealt instead.
  std::string failure;
  EXPECT_EQ(GameSlide::createWithType(PictureName::Whale, &failure), nullptr);
  EXPECT_EQ(failure, "picture 134 (Whale): items_sealife/item_whale.png cannot be shown");
  std::vector<engine::LogRecord> errors;
  for (const engine::LogRecord& record : engine::logJournal()) {
    // Lines below Error are let through; exactly one error, naming the file, is required.
    if (record.priority >= engine::LogPriority::Error) errors.push_back(record);
  }
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].message.find("item_whale.png"), std::string::npos) << errors[0].message;

  engine::logClearJournal();
  // One string serves all the calls, and each refusal replaces its text. Values past either end
  // are refused by number, as they have no word to show.
  EXPECT_EQ(GameSlide::createWithType(static_cast<PictureName>(135), &failure), nullptr);
  EXPECT_EQ(failure, "there is no picture 135");
  EXPECT_EQ(GameSlide::createWithType(static_cast<PictureName>(-1), &failure), nullptr);
  EXPECT_EQ(failure, "there is no picture -1");
}
