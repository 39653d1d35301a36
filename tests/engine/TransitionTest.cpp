/*
 * Runs scene changes frame by frame through SceneManager and checks where scenes stand, what they
 * receive and when they are let go. replaceScene() is a request that the next step() carries out,
 * for a plain scene as for a slide wrapped around the new one. During a slide both scenes run, the
 * old one in place and the new one moving in; once it completes, the new scene is the running one.
 * Frame counts in the tests rest on 60 frames a second, so a slide of 0.2 s takes 12.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/app/SceneManager.h"
#include "engine/base/Ref.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SlideInTransition.h"
#include "engine/scene/TouchListener.h"
#include "tests/engine/EngineFixture.h"

namespace enginetest {
namespace {

using engine::Scene;
using engine::SceneManager;
using engine::SlideFrom;
using engine::SlideInTransition;

// Counts live instances, so a scene the manager holds on to, or lets go of twice, shows.
class CountedScene : public Scene {
 public:
  // Expected to be exactly 0 once an engine is gone, so no test may keep a CountedScene beyond
  // that.
  static inline int alive = 0;
  static CountedScene* create() {
    auto* scene = new CountedScene();
    scene->init();
    scene->autorelease();
    return scene;
  }
  // Runs after the base class has left, and may itself ask for another scene.
  std::function<void()> onLeave;
  void onExit() override {
    Scene::onExit();
    if (onLeave) onLeave();
  }

 protected:
  CountedScene() { ++alive; }
  ~CountedScene() override { --alive; }
};

class TransitionTest : public EngineFixture {
 protected:
  // A scene whose listener counts touches and whose callback counts frames.
  Scene* countingScene(int& touches, int& ticks) {
    Scene* scene = Scene::create();
    auto* l = engine::TouchListener::create();
    // The comma expression counts the touch and still returns false.
    l->onBegan = [&touches](engine::Touch*, engine::TouchEvent*) { return ++touches, false; };
    engine::EventDispatcher::instance().addTouchListener(l, scene);
    scene->schedule([&ticks](float) { ++ticks; }, "tick", 0);
    return scene;
  }
};

TEST_F(TransitionTest, SlidesInFromEitherSideOverTheOldSceneThenReplacesIt) {
  for (SlideFrom from : {SlideFrom::Right, SlideFrom::Left}) {
    int oldTouches = 0, oldTicks = 0, newTouches = 0, newTicks = 0;
    engine::Ref<Scene> old = countingScene(oldTouches, oldTicks);  // to look at it after it has gone
    SceneManager::instance().replaceScene(old.get());
    step();
    ASSERT_EQ(SceneManager::instance().runningScene(), old.get());

    Scene* next = countingScene(newTouches, newTicks);
    SceneManager::instance().replaceScene(SlideInTransition::create(0.2f, next, from));
    step();  // the change takes effect after this frame's actions: the slide starts next frame
    ASSERT_TRUE(SceneManager::instance().isTransitionRunning());
    float width = SceneManager::instance().visibleSize().width;
    // The new scene starts one full width off, on the side it comes from.
    EXPECT_EQ(next->position().x, from == SlideFrom::Right ? width : -width);
    EXPECT_TRUE(old->isRunning());
    EXPECT_TRUE(next->isRunning());

    step(6);  // halfway
    EXPECT_NEAR(next->position().x, (from == SlideFrom::Right ? 0.5f : -0.5f) * width, 1e-2);
    EXPECT_EQ(old->position().x, 0) << "the old scene stays in place";
    tap(100, 100);
    EXPECT_EQ(oldTouches + newTouches, 0) << "no input during the slide";
    EXPECT_GT(oldTicks, 0);
    EXPECT_GT(newTicks, 0);

    step(5);  // 12 frames = 0.2 s in all, counting the tap's frame
    EXPECT_EQ(SceneManager::instance().runningScene(), next);
    EXPECT_FALSE(old->isScheduled("tick")) << "the old scene was cleaned up";
    EXPECT_EQ(next->position().x, 0);
    EXPECT_EQ(next->localZOrder(), 0);
    tap(100, 100);
    EXPECT_EQ(newTouches, 1);
    EXPECT_EQ(oldTouches, 0);
    EXPECT_EQ(old->referenceCount(), 1) << "only the test holds the old scene now";
  }
}

TEST_F(TransitionTest, ASlideStartedDuringAnotherLeavesTheFirstSceneWhereTheFirstSlideEnds) {
  for (SlideFrom from : {SlideFrom::Right, SlideFrom::Left}) {
    Scene* middle = Scene::create();
    SceneManager::instance().replaceScene(SlideInTransition::create(0.2f, middle, from));
    step(4);  // a third of the way in
    ASSERT_TRUE(SceneManager::instance().isTransitionRunning());
    // Makes the zero below mean something: the scene is away from its resting place when the
    // second slide is requested.
    ASSERT_NE(middle->position().x, 0);

    Scene* last = Scene::create();
    SceneManager::instance().replaceScene(SlideInTransition::create(0.2f, last, from));
    step();  // the second slide starts from the end of the first
    EXPECT_EQ(middle->position().x, 0);
    // Frames in which a move left over from the first slide would drag the scene away again.
    step(3);
    EXPECT_EQ(middle->position().x, 0) << "the first slide went on moving its scene";
    EXPECT_EQ(middle->numberOfRunningActions(), 0);

    // Enough to finish the second slide, which has had 3 of its 12 frames.
    step(12);
    EXPECT_EQ(SceneManager::instance().runningScene(), last);
    EXPECT_EQ(last->position().x, 0);
  }
}

// However scene changes overlap, each scene is let go of exactly once, by the end of the run.
TEST_F(TransitionTest, EveryReplacedSceneIsReleasedOnce) {
  auto replace = [](Scene* scene) { SceneManager::instance().replaceScene(scene); };
  auto slideTo = [](Scene* scene) { return SlideInTransition::create(0.2f, scene, SlideFrom::Right); };
  struct Case {
    const char* name;
    std::function<void()> play;
  };
  // The cases differ in what a request overtakes: a scene not yet shown, a slide part of the way
  // in, or nothing. In the last one the request comes while the engine is being torn down, with no
  // frame left to carry it out.
  const std::vector<Case> cases = {
      {"two requests in one frame", [&] { replace(CountedScene::create()); replace(CountedScene::create()); step(); }},
      {"a plain change in the middle of a slide",
       [&] { replace(slideTo(CountedScene::create())); step(4); replace(CountedScene::create()); step(2); }},
      {"a slide in the middle of a slide",
       [&] { replace(slideTo(CountedScene::create())); step(4); replace(slideTo(CountedScene::create())); step(20); }},
      {"a slide that ends", [&] { replace(slideTo(CountedScene::create())); step(20); }},
      {"a request while the last scene leaves at the end of the run",
       [&] {
         CountedScene* last = CountedScene::create();
         // Called from engine_.reset(), after play() has returned; replace is a local of the test
         // and still alive then.
         last->onLeave = [&] { replace(CountedScene::create()); };
         replace(last);
         step();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeEngine(1366, 768);
    c.play();
    // Ends the run. The count is read after it because the running scene is still held until then.
    engine_.reset();
    EXPECT_EQ(CountedScene::alive, 0);
  }
}

TEST_F(TransitionTest, EndProgramStopsTheLoop) {
  // Takes effect at once, with no step() in between.
  SceneManager::instance().endProgram();
  EXPECT_TRUE(engine_->programEnded());
  EXPECT_FALSE(SceneManager::instance().isFrameLoopRunning());
}

}  // namespace
}  // namespace enginetest
