/*
 * Runs actions on scene nodes in frames of 1/60 s and checks the values they leave behind. A test
 * attaches actions to a node, calls step() with the duration turned into frames (0.2 s is 12),
 * then reads position, scale, opacity or the number of running actions. Time reaches an action
 * only through frames, and only while its node is in the running scene and the frame loop is on.
 * The last test asks the engine itself whether what is under way would allow a lower frame rate.
 */
#include <gtest/gtest.h>

#include "engine/base/Ref.h"
#include "engine/scene/CallbackAction.h"
#include "engine/scene/Delay.h"
#include "engine/scene/FadeIn.h"
#include "engine/scene/MoveTo.h"
#include "engine/scene/Node.h"
#include "engine/scene/ScaleBy.h"
#include "engine/scene/ScaleTo.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sequence.h"
#include "engine/scene/SlideInTransition.h"
#include "tests/engine/EngineFixture.h"

namespace enginetest {
namespace {

using engine::Node;
using engine::Vec2;

class ActionTest : public EngineFixture {
 protected:
  // The scene holds the node once it is added, so the raw pointer stays good over later steps
  // until the node is removed.
  Node* node() {
    Node* n = Node::create();
    scene_->addChild(n);
    return n;
  }
};

TEST_F(ActionTest, MoveToEndsExactlyInTheFrameItsDurationIsReached) {
  Node* n = node();
  n->runAction(engine::MoveTo::create(0.2f, {120, 0}));
  step(6);
  // Six of twelve frames cover half of 120. The tolerance is for float error on the way; the end
  // position below is compared exactly, so the move has to land on its target.
  EXPECT_NEAR(n->position().x, 60, 1e-3);
  EXPECT_EQ(n->numberOfRunningActions(), 1);
  step(5);
  EXPECT_EQ(n->numberOfRunningActions(), 1);
  step(1);  // frame 12 = 0.2 s
  EXPECT_EQ(n->position(), Vec2(120, 0));
  EXPECT_EQ(n->numberOfRunningActions(), 0);
}

TEST_F(ActionTest, PulseSequenceOfScaleByAndReverseReturnsToItsStartScale) {
  Node* n = node();
  n->setScale(0.9f);
  auto* up = engine::ScaleBy::create(0.35f, 1.3f);
  auto* down = up->reverse();
  // The same two objects stand in the list three times, so an entry has to begin from the scale
  // the one before it left, not from a value kept from its first run.
  n->runAction(engine::Sequence::create({up, down, up, down, up, down}));
  step(21);  // 0.35 s: top of the first swell
  EXPECT_NEAR(n->scale(), 0.9f * 1.3f, 1e-4);
  // With the 21 frames above this makes 126, six parts of 21 frames. The scale goes 0.9, 1.17, 0.9
  // three times over.
  step(105);  // 2.1 s in all
  EXPECT_EQ(n->numberOfRunningActions(), 0);
  EXPECT_NEAR(n->scale(), 0.9f, 1e-4);
}

TEST_F(ActionTest, DelayThenCallbackAndParallelFade) {
  Node* n = node();
  n->setOpacity(0);
  long calledAt = -1;
  n->runAction(engine::FadeIn::create(1.0f));
  // The delay ends in frame 60 and the callback runs in that same frame, not one later. It writes
  // to a local by reference, which is fine because the sequence is over before the test body
  // returns.
  n->runAction(engine::Sequence::create(
      {engine::Delay::create(1.0f), engine::CallbackAction::create([&] { calledAt = engine_->frameCount(); })}));
  step(30);
  // Half of 255 is 127.5, so the tolerance of 1 accepts rounding either way.
  EXPECT_NEAR(n->opacity(), 128, 1);
  EXPECT_EQ(n->numberOfRunningActions(), 2);
  step(30);
  EXPECT_EQ(calledAt, 60);
  EXPECT_EQ(n->opacity(), 255);
  EXPECT_EQ(n->numberOfRunningActions(), 0);
}

TEST_F(ActionTest, PulseToFixedScalesIgnoresTheStartScale) {
  Node* n = node();
  n->runAction(engine::Sequence::create(
      {engine::ScaleTo::create(0.2f, 1.0f), engine::Delay::create(0.2f), engine::ScaleTo::create(0.2f, 0.9f)}));
  // 24 frames cover the first scaling and the delay, 12 each; the next 12 bring the scale down to
  // 0.9.
  step(24);
  EXPECT_FLOAT_EQ(n->scale(), 1.0f);
  step(12);
  EXPECT_FLOAT_EQ(n->scale(), 0.9f);
  EXPECT_EQ(n->numberOfRunningActions(), 0);
}

TEST_F(ActionTest, ActionsOnNodesOutsideTheSceneStartWhenTheyEnter) {
  engine::Ref<Node> n = Node::create();  // kept over the frames before it enters
  n->setPosition(10, 0);
  n->runAction(engine::MoveTo::create(0.5f, {40, 0}));
  EXPECT_EQ(n->numberOfRunningActions(), 1);
  // Twice the length of the move, so an unchanged position shows that no time is counted while the
  // node is outside.
  step(60);
  EXPECT_EQ(n->position(), Vec2(10, 0));
  n->setPosition(20, 0);  // the move starts from where the node is when it enters
  scene_->addChild(n.get());
  step(15);
  // Halfway from 20 to 40. A start taken when the action was given to the node would make this 25.
  EXPECT_NEAR(n->position().x, 30, 1e-3);
  step(15);
  EXPECT_EQ(n->position(), Vec2(40, 0));
}

TEST_F(ActionTest, CallbackThatRemovesItsNodeEndsEverythingSafely) {
  Node* n = node();
  bool after = false;
  // The removal happens in frame 6, from inside the sequence that belongs to the removed node.
  n->runAction(engine::Sequence::create({engine::Delay::create(0.1f),
                                         engine::CallbackAction::create([n] { n->removeFromParent(true); }),
                                         engine::CallbackAction::create([&] { after = true; })}));
  n->runAction(engine::MoveTo::create(1.0f, {100, 100}));
  // Goes well past frame 6, so the last callback would have had its turn. Afterwards the test
  // looks at the scene and not at n, which may be gone by then.
  step(12);
  EXPECT_TRUE(scene_->children().empty());
  EXPECT_FALSE(after) << "clean-up stops the rest of the sequence";
}

TEST_F(ActionTest, StopActionBeforeItStartedAndWhileItRuns) {
  {
    engine::Ref<Node> waiting = Node::create();
    engine::Action* pending = waiting->runAction(engine::MoveTo::create(0.1f, {10, 0}));
    waiting->stopAction(pending);
    EXPECT_EQ(waiting->numberOfRunningActions(), 0);
  }

  Node* n = node();
  engine::Action* move = n->runAction(engine::MoveTo::create(0.1f, {60, 0}));
  step(3);
  Node* other = node();
  other->stopAction(move);  // not its action: nothing happens
  EXPECT_EQ(n->numberOfRunningActions(), 1);
  n->stopAction(move);
  step(3);
  // Still at the halfway point of frame 3: stopping leaves the node where it was, though three
  // more frames would have finished the move at 60.
  EXPECT_NEAR(n->position().x, 30, 1e-3);
}

TEST_F(ActionTest, StoppedFrameLoopHoldsActions) {
  Node* n = node();
  n->runAction(engine::MoveTo::create(0.1f, {60, 0}));
  step(3);
  engine::SceneManager::instance().stopFrameLoop();
  // Frames still arrive but do not count for the action, and the lost time is not made up: the
  // move needs its remaining three frames after the restart.
  step(30);
  EXPECT_NEAR(n->position().x, 30, 1e-3);
  engine::SceneManager::instance().startFrameLoop();
  step(3);
  EXPECT_EQ(n->position(), Vec2(60, 0));
}

// A host may run fewer frames only while everything under way is slow.
TEST_F(ActionTest, OnlySlowActionsUnderWayLetTheHostRunFewerFrames) {
  engine::SceneManager& scenes = engine::SceneManager::instance();
  Node* pulsing = node();
  EXPECT_FALSE(engine_->movesOnlySlowly()) << "nothing moves";
  // One second is 60 frames and the steps before the scene is replaced add up to 8, so the pulse
  // is under way during all the checks on it.
  auto* pulse = engine::ScaleBy::create(1.0f, 1.3f);
  pulse->setSlow(true);
  pulsing->runAction(pulse);
  // Slow does not mean idle: a frame is still wanted at once.
  EXPECT_EQ(engine_->secondsUntilFrameNeeded(), 0);
  EXPECT_TRUE(engine_->movesOnlySlowly());

  touch(engine::TouchPhase::Began, 10, 10);
  EXPECT_FALSE(engine_->movesOnlySlowly()) << "a touch waits for its frame";
  step();
  touch(engine::TouchPhase::Ended, 10, 10);
  step();
  EXPECT_TRUE(engine_->movesOnlySlowly());

  node()->runAction(engine::MoveTo::create(0.1f, {60, 0}));
  EXPECT_FALSE(engine_->movesOnlySlowly()) << "a plain action beside the slow one";
  step(6);
  EXPECT_TRUE(engine_->movesOnlySlowly()) << "the plain action is over";

  scenes.stopFrameLoop();
  EXPECT_FALSE(engine_->movesOnlySlowly()) << "a stopped loop needs no frame";
  scenes.startFrameLoop();

  scenes.replaceScene(engine::SlideInTransition::create(0.2f, engine::Scene::create(), engine::SlideFrom::Right));
  step();
  // Without a running transition the check below could pass for another reason, so the test stops
  // here.
  ASSERT_TRUE(scenes.isTransitionRunning());
  EXPECT_FALSE(engine_->movesOnlySlowly()) << "a scene sliding in";
}

}  // namespace
}  // namespace enginetest
