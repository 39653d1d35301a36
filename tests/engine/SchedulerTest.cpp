/*
 * Steps the engine a known number of frames and checks on which of them scheduled callbacks run.
 * The expected figures rest on 60 frames to the second, so a delay of 3 s falls on frame 180. A
 * node's timers advance only while it is in the running scene and the frame loop is on, which is
 * why most tests add the node first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"
#include "tests/engine/EngineFixture.h"

namespace enginetest {
namespace {

using engine::Node;

class SchedulerTest : public EngineFixture {};

TEST_F(SchedulerTest, DelayThenIntervalWithRepeatCountingCallsAfterTheFirst) {
  Node* node = Node::create();
  scene_->addChild(node);
  std::vector<long> at;
  std::vector<float> gaps;
  // The dot's pulse: interval 3, first delay 3, repeat 2 -> three calls, at 3, 6 and 9 s.
  node->schedule([&](float dt) { at.push_back(engine_->frameCount()); gaps.push_back(dt); }, "pulse", 3.0f, 2, 3.0f);
  // A fourth call would fall on frame 720, the last one stepped here, so one repeat too many would
  // show.
  step(60 * 12);
  EXPECT_EQ(at, (std::vector<long>{180, 360, 540}));
  for (float g : gaps) EXPECT_NEAR(g, 3.0f, 1e-4);
  EXPECT_FALSE(node->isScheduled("pulse"));
}

TEST_F(SchedulerTest, OnceAfterDelayAndEveryFrameWithoutInterval) {
  Node* node = Node::create();
  scene_->addChild(node);
  std::vector<long> once, each;
  node->scheduleOnce([&](float) { once.push_back(engine_->frameCount()); }, "once", 3.0f);
  // With no interval and no delay the calls start on the first frame, and repeat 2 again means
  // three of them.
  node->schedule([&](float) { each.push_back(engine_->frameCount()); }, "each", 0, 2);
  step(200);
  EXPECT_EQ(once, (std::vector<long>{180}));
  EXPECT_EQ(each, (std::vector<long>{1, 2, 3}));
}

TEST_F(SchedulerTest, UnscheduleAndRescheduleFromInsideCallbacks) {
  Node* node = Node::create();
  scene_->addChild(node);
  int a = 0, b = 0, c = 0;
  node->schedule([&](float) {
    ++a;
    node->unschedule("a");  // itself
    node->unschedule("b");  // one that is due in the same frame, later in the order
    node->schedule([&](float) { ++c; }, "c", 0);
  }, "a", 0.5f);
  node->schedule([&](float) { ++b; }, "b", 0.5f);
  // Both timers fall due on frame 30, and "a" runs first because it was scheduled first.
  step(30);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 0) << "added during the update: starts counting in the next one";
  step(2);
  EXPECT_EQ(c, 2);
}

TEST_F(SchedulerTest, CallbacksWaitWhileTheNodeIsOutsideTheRunningScene) {
  engine::Ref<Node> node = Node::create();  // kept over the frames outside the scene
  int calls = 0;
  node->scheduleOnce([&](float) { ++calls; }, "later", 1.0f);
  // This is twice the delay, so the callback would have run by now if time had counted.
  step(120);  // not in the scene: no time counts
  EXPECT_EQ(calls, 0);
  scene_->addChild(node.get());
  step(59);
  EXPECT_EQ(calls, 0);
  step(1);
  EXPECT_EQ(calls, 1);
}

TEST_F(SchedulerTest, StoppedFrameLoopFreezesCallbacks) {
  Node* node = Node::create();
  scene_->addChild(node);
  int calls = 0;
  node->scheduleOnce([&](float) { ++calls; }, "later", 1.0f);
  step(30);
  engine::SceneManager::instance().stopFrameLoop();
  step(600);
  EXPECT_EQ(calls, 0);
  engine::SceneManager::instance().startFrameLoop();
  // The 30 frames before the stop and these 30 make up the full second; the 600 in between add
  // nothing.
  step(30);
  EXPECT_EQ(calls, 1);
}

TEST_F(SchedulerTest, CallbackThatReleasesItsOwnNodeIsSafe) {
  Node* node = Node::create();
  scene_->addChild(node);
  int calls = 0;
  // The pointer is captured by value and holds no reference, so the capture does not keep the node
  // alive.
  node->schedule([&calls, node](float) {
    ++calls;
    node->removeFromParent();  // the last reference: freed at the end of the frame
  }, "bye", 0);
  step(3);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(scene_->children().empty());
}

}  // namespace
}  // namespace enginetest
