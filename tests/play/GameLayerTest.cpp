// The play scene's root layer: its children, the arrow swapping the pages, and the back key.
#include <gtest/gtest.h>

#include "AppsShelf.h"
#include "DealAhead.h"
#include "GameLayer.h"
#include "GameScreen.h"
#include "GameSlide.h"
#include "MenuLayer.h"
#include "PlayWorld.h"
#include "Settings.h"
#include "TrazelPoint.h"
#include "engine/app/SceneManager.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "engine/storage/KeyValueStore.h"
#include "engine/textures/TextureCache.h"

namespace {

class GameLayerTest : public PlayWorld {
 protected:
  void SetUp() override {
    PlayWorld::SetUp();
    makeEngine(683, 384);  // the same 1366 x 768 points at a quarter of the pixels
    // Pictures are taken from the front: the first page gets 10 and the store is left with
    // "20,30,40".
    engine::KeyValueStore::instance().setString(Settings::kShuffleArrayKey, "10,20,30,40");
    layer_ = GameLayer::create();
    ASSERT_NE(layer_, nullptr);
    host_->addChild(layer_);
    step();
  }

  GameScreen* shown() const { return layer_->getFirstScreen()->isActive() ? layer_->getFirstScreen() : layer_->getSecondScreen(); }
  GameScreen* parked() const { return shown() == layer_->getFirstScreen() ? layer_->getSecondScreen() : layer_->getFirstScreen(); }
  engine::Node* arrow() const { return layer_->childByTag(GameLayer::kArrowMenuTag); }
  engine::Vec2 dotCentre(size_t index) const { return shown()->getPoints()[index]->getRectOfNumber().origin; }
  std::string deck() const { return engine::KeyValueStore::instance().getString(Settings::kShuffleArrayKey); }
  void pressArrow() { tap(centreOf(arrow()->children().front())); }

  // Traces the shown picture from dot 1 to its last dot and moves once more to complete it.
  void traceWholePicture() {
    // A frame runs after each touch, so the dots are reached one at a time and in order.
    const size_t dots = shown()->getPoints().size();
    touch(engine::TouchPhase::Began, dotCentre(0));
    step();
    for (size_t i = 1; i < dots; ++i) {
      touch(engine::TouchPhase::Moved, dotCentre(i));
      step();
    }
    touch(engine::TouchPhase::Moved, dotCentre(dots - 1));
    touch(engine::TouchPhase::Ended, dotCentre(dots - 1));
    step();
  }

  // Only the release of the key is sent; that is what the layer answers to.
  void pressBack() {
    engine_->keyReleased(engine::kKeyBack);
    step();
  }

  GameLayer* layer_ = nullptr;
};

TEST_F(GameLayerTest, HoldsTwoPagesTheArrowTheMenuAndTheShelf) {
  const float w = engine::SceneManager::instance().visibleSize().width;
  GameScreen* first = layer_->getFirstScreen();
  GameScreen* second = layer_->getSecondScreen();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first->isActive());
  EXPECT_EQ(first->getPictureValue(), 10);
  EXPECT_EQ(first->position(), engine::Vec2(0, 0));
  EXPECT_FALSE(second->isActive());
  // -1 stands for a page that holds no picture.
  EXPECT_EQ(second->getPictureValue(), -1);
  EXPECT_EQ(second->position(), engine::Vec2(w, 0));
  EXPECT_EQ(first->localZOrder(), 0);

  ASSERT_NE(layer_->getMenuLayer(), nullptr);
  EXPECT_EQ(layer_->getMenuLayer()->localZOrder(), 1);
  ASSERT_NE(arrow(), nullptr);
  EXPECT_EQ(arrow()->localZOrder(), 5);
  EXPECT_TRUE(arrow()->isVisible());
  const engine::Node* item = arrow()->children().front();
  EXPECT_FLOAT_EQ(item->scale(), 0.6f);
  EXPECT_FLOAT_EQ(centreOf(item).x, w * 0.94f);
  // Positions are in points, not pixels: the frame is 384 pixels high, but the layer works with
  // 768, which puts the arrow at y = 76.8.
  EXPECT_FLOAT_EQ(centreOf(item).y, 768 * 0.1f);

  size_t shelves = 0;
  // The shelf is searched for by type, and the count shows that there is exactly one.
  for (engine::Node* child : layer_->children()) {
    if (dynamic_cast<AppsShelf*>(child) != nullptr) {
      ++shelves;
      EXPECT_EQ(child->localZOrder(), 100);
    }
  }
  EXPECT_EQ(shelves, 1u);
}

TEST_F(GameLayerTest, ArrowBeforeTracingSkipsThePictureAndUsesItUp) {
  // Picture 10 has already left the store, although it is only being shown.
  EXPECT_EQ(deck(), "20,30,40");
  tap(centreOf(arrow()->children().front()));
  EXPECT_EQ(layer_->getSecondScreen(), shown());
  EXPECT_EQ(shown()->getPictureValue(), 20);
  EXPECT_EQ(shown()->position(), engine::Vec2(0, 0));
  EXPECT_EQ(deck(), "30,40") << "the skipped picture is not dealt again";
  EXPECT_EQ(parked()->getPictureValue(), -1);
  EXPECT_TRUE(parked()->getPoints().empty());

  // The second press comes back to the first page object, which now holds 30 instead of its
  // earlier 10.
  tap(centreOf(arrow()->children().front()));
  EXPECT_EQ(layer_->getFirstScreen(), shown());
  EXPECT_EQ(shown()->getPictureValue(), 30);
}

TEST_F(GameLayerTest, ArrowAfterAFinishedPictureDealsAFreshOneAndParksTheOld) {
  const float w = engine::SceneManager::instance().visibleSize().width;
  // Kept because shown() returns the other page after the arrow is pressed.
  GameScreen* finished = shown();
  touch(engine::TouchPhase::Began, dotCentre(0));
  step();
  EXPECT_FALSE(arrow()->isVisible()) << "hidden while tracing";
  // Lifting the finger after one dot does not finish the picture, so the trace below starts again
  // from dot 1.
  touch(engine::TouchPhase::Ended, dotCentre(0));
  step();
  traceWholePicture();
  ASSERT_TRUE(finished->isGameFinished());
  EXPECT_TRUE(arrow()->isVisible());

  tap(centreOf(arrow()->children().front()));
  GameScreen* fresh = shown();
  ASSERT_NE(fresh, finished);
  EXPECT_EQ(fresh->position(), engine::Vec2(0, 0));
  EXPECT_FALSE(fresh->isGameFinished());
  ASSERT_FALSE(fresh->getPoints().empty());
  // The flashing first dot shows that the new picture is waiting to be traced from its start.
  EXPECT_TRUE(fresh->getPoints()[0]->isFlashing());
  EXPECT_FALSE(finished->isActive());
  EXPECT_EQ(finished->position(), engine::Vec2(w, 0));
  EXPECT_TRUE(finished->getPoints().empty());
  EXPECT_EQ(finished->getDestinationPicture(), nullptr);
}

TEST_F(GameLayerTest, BackClosesAnOpenMenuFirstThenEndsTheProgram) {
  MenuLayer* menu = layer_->getMenuLayer();
  tap(centreOf(menu->getDropDownHandle()));
  // Covers the slow opening move, so the back key meets a menu at rest.
  runFor(0.4);
  ASSERT_TRUE(menu->isMenuOpen());

  pressBack();
  // The flag drops when the closing move starts; the position follows within the next 0.15 s.
  EXPECT_FALSE(menu->isMenuOpen());
  EXPECT_FALSE(engine::SceneManager::instance().isProgramEnded());
  runFor(0.15);
  EXPECT_FLOAT_EQ(menu->position().y, menu->closedRestY()) << "the quick close";
  EXPECT_EQ(shown()->getPictureValue(), 10) << "nothing else changes";

  // The same key ends the program now only because the menu no longer claims it.
  pressBack();
  EXPECT_TRUE(engine::SceneManager::instance().isProgramEnded());
}

TEST_F(GameLayerTest, BackWithTheMenuClosedEndsTheProgramEvenWhileTracing) {
  touch(engine::TouchPhase::Began, dotCentre(0));
  touch(engine::TouchPhase::Moved, dotCentre(1));
  step();
  // Makes sure that a trace is really under way. The finger is never lifted, so the key arrives in
  // the middle of the gesture.
  ASSERT_TRUE(shown()->getPoints()[0]->isCheck());
  pressBack();
  EXPECT_TRUE(engine::SceneManager::instance().isProgramEnded());
}

// Quick deals: the next picture is decoded on a worker soon after a page comes in (or at the
// press, if that comes first), and a press that would have to wait for that decode inside a
// frame keeps the shown page until the decode is done. Every press still deals one picture, in
// deck order; a press once the decode is done deals at once, taking the worker's pictures.
TEST_F(GameLayerTest, QuickPressesEachDealOnePictureAndNoneWaitsForADecodeInAFrame) {
  engine::TextureCache& cache = engine::TextureCache::instance();
  cache.setPrefetching(true);
  engine::KeyValueStore::instance().setString(Settings::kShuffleArrayKey, "20,30,40,60");
  // Pressed twice before the next picture can have been decoded.
  pressArrow();
  pressArrow();
  EXPECT_LE(layer_->getDealsWaiting(), 2);
  if (layer_->getDealsWaiting() == 2) {
    EXPECT_EQ(shown()->getPictureValue(), 10) << "kept while decoding";
  }
  ASSERT_TRUE(runUntil([&] { return layer_->getDealsWaiting() == 0; }));
  EXPECT_EQ(shown()->getPictureValue(), 30);
  EXPECT_EQ(parked()->getPictureValue(), -1);
  EXPECT_EQ(deck(), "40,60") << "both presses dealt, none twice";

  // Half a second after the page came in, the next picture's two files are on their way, and
  // nothing else; the press after their decode deals at once and takes them, asking for the
  // next two.
  const GameSlide::CatalogueEntry* next = GameSlide::catalogueEntry(GameSlide::PictureName::CuttingBoard);
  runFor(0.5);
  EXPECT_EQ(cache.prefetched(), 2u);
  ASSERT_TRUE(runUntil([] { return !DealAhead::nextPictureDecoding(); }));
  EXPECT_EQ(cache.find(next->backgroundPath), nullptr);
  pressArrow();
  EXPECT_EQ(layer_->getDealsWaiting(), 0);
  EXPECT_EQ(shown()->getPictureValue(), 40) << "dealt in the frame of the press";
  EXPECT_NE(cache.find(next->backgroundPath), nullptr);
  EXPECT_NE(cache.find(next->picturePath), nullptr);
  EXPECT_EQ(cache.prefetched(), 0u) << "the worker's two taken";
  runFor(0.5);
  EXPECT_EQ(cache.prefetched(), 2u) << "the grand piano's two asked for";
  cache.setPrefetching(false);
}

// A host that fetches files ahead instead of decoding them deals at once, as without, and is
// handed the next picture's files soon after a page comes in.
TEST_F(GameLayerTest, FetchingAheadDealsAtOnceAndAsksForTheNextPicture) {
  std::vector<std::string> asked;
  engine::TextureCache::instance().setFetchAhead([&asked](const std::string& name) { asked.push_back(name); });
  pressArrow();
  EXPECT_EQ(layer_->getDealsWaiting(), 0);
  EXPECT_EQ(shown()->getPictureValue(), 20);
  const GameSlide::CatalogueEntry* next = GameSlide::catalogueEntry(GameSlide::PictureName::Car6);
  runFor(0.5);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), next->picturePath);
  engine::TextureCache::instance().setFetchAhead({});
}

}  // namespace
