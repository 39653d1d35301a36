/*
 * Checks how a menu turns touches into activations of its items. SetUp places one 100x50 button in
 * a menu in the running scene, and its callback appends the sender to a list that the tests read.
 * Touches are queued, so a test has to step a frame before it looks at the result; tap() does so
 * itself.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/base/Ref.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/ImageButton.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/TouchListener.h"
#include "tests/engine/AssetDir.h"
#include "tests/engine/EngineFixture.h"

namespace enginetest {
namespace {

using engine::ImageButton;
using engine::Menu;
using engine::TouchPhase;

class MenuTest : public EngineFixture {
 protected:
  // The base goes first because install() needs a running engine, and the pictures have to exist
  // before the button loads them. A failed ASSERT here keeps the test body from running with a
  // null item.
  void SetUp() override {
    EngineFixture::SetUp();
    assets.install();
    assets.picture("buttons/on.png", 100, 50);
    assets.picture("buttons/down.png", 100, 50, 0, 0, 200);
    item = ImageButton::create("buttons/on.png", "buttons/down.png", [this](engine::RefCounted* sender) {
      activations.push_back(sender);
    });
    ASSERT_NE(item, nullptr);
    menu = Menu::create({item});
    menu->setPosition(300, 200);  // the item's centre lands here
    scene_->addChild(menu);
  }
  AssetDir assets;
  ImageButton* item = nullptr;
  Menu* menu = nullptr;
  std::vector<engine::RefCounted*> activations;
};

// The item covers x 250 to 350 and y 175 to 225. Leaving it drops the press but not the touch:
// coming back and letting go inside still activates it.
TEST_F(MenuTest, ReleaseInsideActivatesAndPressedImageShowsWhileDown) {
  touch(TouchPhase::Began, 340, 210);
  step();
  EXPECT_TRUE(item->isPressed());
  EXPECT_TRUE(item->pressedSprite()->isVisible());
  EXPECT_FALSE(item->normalSprite()->isVisible());
  touch(TouchPhase::Moved, 500, 500);  // off the item: no longer pressed
  step();
  EXPECT_FALSE(item->isPressed());
  touch(TouchPhase::Moved, 300, 200);
  touch(TouchPhase::Ended, 300, 200);
  step();
  EXPECT_EQ(activations, (std::vector<engine::RefCounted*>{item}));
  EXPECT_FALSE(item->isPressed());

  touch(TouchPhase::Began, 300, 200);
  // No move comes before this, so the place of the release alone decides.
  touch(TouchPhase::Ended, 400, 300);  // released outside
  step();
  EXPECT_EQ(activations.size(), 1u);
}

TEST_F(MenuTest, ItemRemovedWhilePressedIsNotActivated) {
  touch(TouchPhase::Began, 300, 200);
  step();
  item->removeFromParent(true);
  step();  // the item would be freed here were the menu not holding it
  touch(TouchPhase::Ended, 300, 200);
  step();
  EXPECT_TRUE(activations.empty());
}

TEST_F(MenuTest, EdgesOfTheItemCountAndTheTouchIsSwallowed) {
  auto* below = engine::TouchListener::create();
  int belowCalls = 0;
  // Counts the touch and returns false, so this listener never claims it and cannot affect the
  // menu.
  below->onBegan = [&](engine::Touch*, engine::TouchEvent*) { return ++belowCalls, false; };
  engine::EventDispatcher::instance().addTouchListener(below, scene_);
  tap(250, 175);  // the lower-left corner of the 100x50 item centred at (300, 200)
  EXPECT_EQ(activations.size(), 1u);
  EXPECT_EQ(belowCalls, 0);
  tap(249, 175);  // just outside: the menu does not claim, the scene hears it
  EXPECT_EQ(activations.size(), 1u);
  EXPECT_EQ(belowCalls, 1);
}

TEST_F(MenuTest, HiddenMenuOrHiddenAncestorTakesNoTouches) {
  menu->setVisible(false);
  tap(300, 200);
  EXPECT_TRUE(activations.empty());
  menu->setVisible(true);

  engine::Node* holder = engine::Node::create();
  {
    // Removal takes away the parent's hold, and this reference keeps the menu alive until the
    // holder has it.
    engine::Ref<engine::Menu> moving = menu;  // between two parents
    menu->removeFromParent(false);
    holder->addChild(menu);
  }
  scene_->addChild(holder);
  // The menu itself is visible now; only its parent is hidden, so the menu has to look further up
  // than its own flag.
  holder->setVisible(false);
  tap(300, 200);
  EXPECT_TRUE(activations.empty());
  holder->setVisible(true);
  tap(300, 200);
  EXPECT_EQ(activations.size(), 1u);
}

TEST_F(MenuTest, AlignHorizontallyCentresItemsOnTheOrigin) {
  item->setScale(0.6f);
  menu->alignItemsHorizontally(500);  // one item: its centre at the origin, whatever the padding
  EXPECT_EQ(item->position(), engine::Vec2(0, 0));
  auto* second = ImageButton::create("buttons/on.png", "", nullptr);
  menu->addItem(second);
  // The scaled width counts, 100 * 0.6 = 60. The row is 60 + 10 + 100 = 170 wide and starts at
  // -85, so the centres are at -85 + 30 = -55 and -15 + 50 = 35.
  menu->alignItemsHorizontally(10);  // widths 60 and 100, 10 apart: from -85 to 85
  EXPECT_FLOAT_EQ(item->position().x, -55);
  EXPECT_FLOAT_EQ(second->position().x, 35);
}

TEST_F(MenuTest, MissingPictureFailsCreationWithALogLine) {
  engine::logSetEchoToStderr(false);
  int errors = engine::logErrorCount();
  EXPECT_EQ(ImageButton::create("buttons/nope.png", "", nullptr), nullptr);
  EXPECT_EQ(engine::Sprite::create("nope.png"), nullptr);
  // Compared with the count taken before, since the log may already hold errors; the two failures
  // add one each.
  EXPECT_EQ(engine::logErrorCount(), errors + 2);
  engine::logSetEchoToStderr(true);
}

}  // namespace
}  // namespace enginetest
