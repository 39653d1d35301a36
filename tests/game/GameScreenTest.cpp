#include <gtest/gtest.h>

#include "GameScreen.h"
#include "GameSlide.h"
#include "GameTestEnvironment.h"
#include "engine/base/Log.h"
#include "MainImage.h"
#include "Settings.h"
#include "TrazelPoint.h"
#include "engine/audio/AudioEngine.h"
#include "engine/scene/Layer.h"
#include "engine/scene/ShapeNode.h"
#include "engine/storage/KeyValueStore.h"
#include "engine/textures/TextureCache.h"

using engine::TouchPhase;

namespace {

int countEffects(const std::string& file) {
  int count = 0;
  for (const engine::AudioJournalEntry& entry : engine::AudioEngine::instance().journal()) {
    count += std::string(entry.operation) == "playEffect" && entry.file == file;
  }
  return count;
}

}  // namespace

// A page on a stage that stands in for the game layer, which hands the page its arrow.
// The deck deals the whale (21 dots, drawn 720 x 432 and centred), then the balalaika.
class Page : public GameTestEnvironment {
 protected:
  void SetUp() override {
    GameTestEnvironment::SetUp();
    addDotAssets();
    copyStringTables();
    writePicture("medium/items_sealife/item_whale.png", 800, 480);
    addPictureAssets();
    addSounds({"sounds/en/names/whale.mp3"});
    for (int n = 1; n <= 21; ++n) addSounds({("sounds/en/numbers/" + std::to_string(n) + ".mp3").c_str()});
    startEngine(683, 384);  // half the pixels a side: the same 1366 x 768 points, drawn faster
    engine::KeyValueStore::instance().setString(Settings::kShuffleArrayKey, "134,6");

    arrow_ = engine::Node::create();
    stage_->addChild(arrow_, 5);
    page_ = GameScreen::create();
    page_->setArrow(arrow_);
    stage_->addChild(page_);
    page_->setActive(true);
    runFor(1.0 / 60);
  }

  TrazelPoint* dot(int number) const { return page_->getPoints()[static_cast<size_t>(number - 1)]; }
  engine::Vec2 centre(int number) const { return dot(number)->getRectOfNumber().origin; }
  int marked() const {
    int count = 0;
    for (TrazelPoint* point : page_->getPoints()) count += point->isCheck();
    return count;
  }
  // Touches dot 1 and slides over dots 2 .. last, leaving the finger down on the last.
  void traceTo(int last) {
    touch(TouchPhase::Began, centre(1).x, centre(1).y);
    for (int n = 2; n <= last; ++n) touch(TouchPhase::Moved, centre(n).x, centre(n).y);
  }

  engine::Node* arrow_ = nullptr;
  GameScreen* page_ = nullptr;
};

TEST_F(Page, activationDealsThePictureWithDotOneFlashing) {
  EXPECT_EQ(page_->getPictureValue(), static_cast<int>(GameSlide::PictureName::Whale));
  EXPECT_EQ(engine::KeyValueStore::instance().getString(Settings::kShuffleArrayKey), "6");
  ASSERT_EQ(page_->getPoints().size(), 21u);
  EXPECT_TRUE(dot(1)->isFlashing());
  EXPECT_FALSE(dot(2)->isFlashing());
  EXPECT_EQ(dot(1)->parent(), page_);
  EXPECT_EQ(page_->getDestinationPicture()->opacity(), 0);
  EXPECT_EQ(page_->getDrawNode()->polygonCount(), 0);
}

TEST_F(Page, onlyATouchThatBeginsOnDotOneStartsTheTracing) {
  touch(TouchPhase::Began, 100, 700);
  touch(TouchPhase::Moved, centre(1).x, centre(1).y);
  touch(TouchPhase::Ended, centre(1).x, centre(1).y);
  EXPECT_EQ(marked(), 0);
  EXPECT_TRUE(arrow_->isVisible());

  // The reach extends 40 points left of and below the centre: (cx - 40, cy - 40) reaches it.
  touch(TouchPhase::Began, centre(1).x - 40, centre(1).y - 40);
  EXPECT_EQ(marked(), 1);
  EXPECT_FALSE(arrow_->isVisible());
  EXPECT_FALSE(dot(1)->isFlashing());
  EXPECT_TRUE(dot(2)->isFlashing());
  EXPECT_EQ(countEffects("sounds/click_01.mp3"), 1);
}

TEST_F(Page, theFingerReachesOnlyTheNextDot) {
  traceTo(2);
  touch(TouchPhase::Moved, centre(4).x, centre(4).y);
  touch(TouchPhase::Moved, centre(3).x, centre(3).y);
  EXPECT_EQ(marked(), 3);
  // Lifting keeps the marks; a new touch anywhere goes on from the next dot.
  touch(TouchPhase::Ended, centre(3).x, centre(3).y);
  touch(TouchPhase::Began, 1300, 700);
  touch(TouchPhase::Moved, centre(4).x + 30, centre(4).y + 30);
  EXPECT_EQ(marked(), 4);
  // A point 41 points below the next dot's centre is out of its reach.
  touch(TouchPhase::Moved, centre(5).x, centre(5).y - 41);
  EXPECT_EQ(marked(), 4);
}

TEST_F(Page, completionComesWithTheNextMovementAfterTheLastDot) {
  traceTo(21);
  EXPECT_EQ(marked(), 21);
  EXPECT_FALSE(page_->isGameFinished());
  // Twenty joins plus the closing one back to dot 1, and the line to the finger.
  EXPECT_EQ(page_->getDrawNode()->polygonCount(), 22);
  touch(TouchPhase::Ended, centre(21).x, centre(21).y);
  EXPECT_EQ(page_->getDrawNode()->polygonCount(), 21);
  EXPECT_EQ(page_->getDestinationPicture()->numberOfRunningActions(), 0);

  touch(TouchPhase::Began, 50, 50);  // a new touch anywhere on the page completes it
  EXPECT_TRUE(page_->isGameFinished());
  EXPECT_TRUE(arrow_->isVisible());
  MainImage* picture = page_->getDestinationPicture();
  EXPECT_EQ(picture->numberOfRunningActions(), 2);  // the fade-in and the delayed reveal
  touch(TouchPhase::Ended, 50, 50);

  runFor(0.9);
  EXPECT_GT(picture->opacity(), 200);
  EXPECT_EQ(page_->getLineColor().a, 1.0f);
  EXPECT_EQ(dot(1)->parent(), page_);
  EXPECT_EQ(countEffects("sounds/en/names/whale.mp3"), 0);

  runFor(0.15);
  EXPECT_EQ(picture->opacity(), 255);
  EXPECT_EQ(page_->getLineColor().a, 0.0f);
  EXPECT_EQ(dot(1)->parent(), nullptr);
  EXPECT_EQ(page_->getPoints().size(), 21u);
  EXPECT_TRUE(picture->hasEventListener());
  EXPECT_EQ(countEffects("sounds/en/names/whale.mp3"), 1);

  // The finished page takes no more touches; the picture answers them instead.
  EXPECT_FALSE(page_->onLayerTouchBegan(nullptr, nullptr));
  runFor(0.7);
  touch(TouchPhase::Began, 683, 384);
  touch(TouchPhase::Ended, 683, 384);
  EXPECT_EQ(countEffects("sounds/en/names/whale.mp3"), 2);
}

TEST_F(Page, deactivatingWithinTheSecondCancelsTheRevealAndTheHide) {
  traceTo(21);
  touch(TouchPhase::Moved, 60, 60);
  ASSERT_TRUE(page_->isGameFinished());
  runFor(0.5);
  page_->setActive(false);
  EXPECT_TRUE(page_->getPoints().empty());
  EXPECT_EQ(page_->getDestinationPicture(), nullptr);
  EXPECT_EQ(engine::TextureCache::instance().find("items_sealife/item_whale.png"), nullptr);
  EXPECT_TRUE(arrow_->isVisible());

  // Dealt again before the old hide was due: the new picture keeps its lines and dots.
  page_->setActive(true);
  EXPECT_EQ(page_->getPictureValue(), static_cast<int>(GameSlide::PictureName::Balalaika));
  runFor(1.0);
  EXPECT_EQ(countEffects("sounds/en/names/whale.mp3"), 0);
  EXPECT_EQ(page_->getLineColor().a, 1.0f);
  EXPECT_EQ(dot(1)->parent(), page_);
  EXPECT_FALSE(page_->isGameFinished());
}

// The whale, the starfish and the balalaika: the first two share the sea background, which
// stays cached between them and is let go before the balalaika's own.
TEST_F(Page, aBackgroundTheNextDealSharesStaysCached) {
  auto& cache = engine::TextureCache::instance();
  const char* sea = "items_sealife/level_background_sealife.png";
  page_->setActive(false);
  engine::KeyValueStore::instance().setString(Settings::kShuffleArrayKey, "134,115,6");
  page_->setActive(true);
  engine::Texture* whaleSea = cache.find(sea);
  ASSERT_NE(whaleSea, nullptr);
  page_->setActive(false);
  EXPECT_EQ(cache.find(sea), whaleSea) << "the starfish is next";
  page_->setActive(true);
  EXPECT_EQ(page_->getPictureValue(), static_cast<int>(GameSlide::PictureName::Starfish));
  EXPECT_EQ(cache.find(sea), whaleSea) << "not decoded again";
  page_->setActive(false);
  EXPECT_EQ(cache.find(sea), nullptr) << "the balalaika is next";
}

TEST_F(Page, aPictureThatCannotBeBuiltIsKeptForLaterAndTheNextOneIsDealt) {
  page_->setActive(false);
  std::filesystem::remove(assets_ / "medium/items_sealife/item_whale.png");
  engine::logClearJournal();

  // The whale's file is gone: the balalaika is dealt at once, the whale goes to the deck's end.
  engine::KeyValueStore::instance().setString(Settings::kShuffleArrayKey, "134,6,27");
  page_->setActive(true);
  EXPECT_EQ(page_->getPictureValue(), static_cast<int>(GameSlide::PictureName::Balalaika));
  EXPECT_FALSE(page_->getPoints().empty());
  EXPECT_NE(page_->getDestinationPicture(), nullptr);
  EXPECT_EQ(engine::KeyValueStore::instance().getString(Settings::kShuffleArrayKey), "27,134");
  EXPECT_EQ(engine::logErrorCount(), 1);

  // Nothing in the deck can be built: a few are tried, then the page stays empty, each picture
  // still in the deck, and touches on it do nothing.
  engine::KeyValueStore::instance().setString(Settings::kShuffleArrayKey, "134,134,134,134,134,6");
  page_->setActive(true);
  EXPECT_EQ(page_->getPictureValue(), -1);
  EXPECT_TRUE(page_->getPoints().empty());
  EXPECT_EQ(page_->getDestinationPicture(), nullptr);
  EXPECT_EQ(engine::KeyValueStore::instance().getString(Settings::kShuffleArrayKey), "134,6,134,134,134,134");
  touch(TouchPhase::Began, 683, 384);
  touch(TouchPhase::Ended, 683, 384);
  EXPECT_EQ(page_->getPictureValue(), -1);
}
