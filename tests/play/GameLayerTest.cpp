// The play scene's root layer: its children, the arrow swapping the pages, and the back key.
#include <gtest/gtest.h>

#include "AppsShelf.h"
#include "GameLayer.h"
#include "GameScreen.h"
#include "MenuLayer.h"
#include "PlayWorld.h"
#include "Settings.h"
#include "TrazelPoint.h"
#include "engine/app/SceneManager.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "engine/storage/KeyValueStore.h"

namespace {

// Runs a GameLayer on a stored picture order of 10, 20, 30, 40, so every deal can be predicted,
// and plays it through touches, the arrow and the back key. The order has to be in the store
// before the layer is created. Two pages take turns: shown() is the active one, and parked() waits
// one screen width to the right without a picture. The helpers look the page up at each call, so
// they follow the swap, while a test that needs the old page afterwards keeps its own pointer.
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

  // If the first page is not active, the second is taken to be the shown one without a check.
  GameScreen* shown() const { return layer_->getFirstScreen()->isActive() ? layer_->getFirstScreen() : layer_->getSecondScreen(); }
  GameScreen* parked() const { return shown() == layer_->getFirstScreen() ? layer_->getSecondScreen() : layer_->getFirstScreen(); }
  engine::Node* arrow() const { return layer_->childByTag(GameLayer::kArrowMenuTag); }
  // The index counts from 0, so dot 1 has index 0. It must be below the number of points, which is
  // 0 on a parked page.
  engine::Vec2 dotCentre(size_t index) const { return shown()->getPoints()[index]->getRectOfNumber().origin; }
  std::string deck() const { return engine::KeyValueStore::instance().getString(Settings::kShuffleArrayKey); }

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

}  // namespace
