/*
 * Checks how window size, scene points and content scale relate when the design height is fixed at
 * 768. The parameterised test rebuilds the engine for several window sizes, and the others check a
 * touch position and the size calculation on its own.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/app/SceneManager.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Touch.h"
#include "engine/scene/TouchListener.h"
#include "tests/engine/EngineFixture.h"

namespace enginetest {
namespace {

using engine::SceneManager;
using engine::Size;

struct MetricsCase {
  int frameWidth, frameHeight;
  float visibleWidth;
  float contentScale;  // min(1280 / visible width, 768 / visible height), as the game sets it
};

class MetricsTest : public EngineFixture, public ::testing::WithParamInterface<MetricsCase> {};

TEST_P(MetricsTest, FixedHeightGivesTheVisibleSizeAndScale) {
  const MetricsCase& c = GetParam();
  // Replaces the engine SetUp made, so the scene manager is fetched only afterwards.
  makeEngine(c.frameWidth, c.frameHeight);
  SceneManager& scenes = SceneManager::instance();
  EXPECT_EQ(scenes.frameSize(), Size(static_cast<float>(c.frameWidth), static_cast<float>(c.frameHeight)));
  // The width is rounded up to whole points: 1920 * 768 / 1080 = 1365.33 gives 1366, and 1280 *
  // 768 / 800 = 1228.8 gives 1229.
  EXPECT_EQ(scenes.visibleSize(), Size(c.visibleWidth, 768));
  EXPECT_FLOAT_EQ(scenes.pointsToPixels(), static_cast<float>(c.frameHeight) / 768.0f);
  Size visible = scenes.visibleSize();
  // The visible height is 768, so the second ratio is 1 and caps the result: a width of 1024 would
  // give 1.25 but ends at 1.
  scenes.setContentScaleFactor(std::min(1280.0f / visible.width, 768.0f / visible.height));
  EXPECT_FLOAT_EQ(scenes.contentScaleFactor(), c.contentScale);
}

INSTANTIATE_TEST_SUITE_P(Screens, MetricsTest,
                         ::testing::Values(MetricsCase{1920, 1080, 1366, 1280.0f / 1366.0f},
                                           MetricsCase{2048, 1536, 1024, 1.0f}, MetricsCase{1280, 800, 1229, 1.0f},
                                           MetricsCase{1366, 768, 1366, 1280.0f / 1366.0f}));

TEST_F(EngineFixture, WindowPixelsBecomeScenePointsWithYUp) {
  makeEngine(1920, 1080);  // 1.40625 pixels per point
  auto* listener = engine::TouchListener::create();
  engine::Vec2 seen(-1, -1);
  listener->onBegan = [&](engine::Touch* t, engine::TouchEvent*) {
    seen = t->location();
    return false;
  };
  engine::EventDispatcher::instance().addTouchListener(listener, scene_);
  // Goes to the engine directly, in window pixels, because the fixture's touch() would convert
  // from points first.
  engine_->touch(engine::TouchPhase::Began, 1920, 0);  // top-right corner of the window
  step();
  // 1920 / 1.40625, the exact width and not the 1366 of the visible size.
  EXPECT_NEAR(seen.x, 1365.333f, 1e-3);
  EXPECT_NEAR(seen.y, 768.0f, 1e-3);
}

TEST(SceneManagerTest, WithoutDesignResolutionOnePointIsOnePixel) {
  // A design height of 0 means none is set, and the frame size comes back unchanged.
  EXPECT_EQ(SceneManager::fixedHeightVisibleSize(Size(800, 600), 0), Size(800, 600));
  EXPECT_EQ(SceneManager::fixedHeightVisibleSize(Size(1024, 768), 768), Size(1024, 768));
}

}  // namespace
}  // namespace enginetest
