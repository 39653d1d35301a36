// The parental gate: the two named locks in either order, wrong locks, touches outside, and
// nothing under the gate ever reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "Locker.h"
#include "ParentalControlLayer.h"
#include "PlayWorld.h"
#include "engine/base/Ref.h"
#include "engine/scene/Layer.h"
#include "engine/scene/SystemLabel.h"

namespace {

class ParentalGateTest : public PlayWorld {
 protected:
  // Lets go of the test's own reference before the base class closes the engine, so that the gate
  // is not released after the engine that ran it.
  void TearDown() override {
    gate_ = nullptr;
    PlayWorld::TearDown();
  }

  // Can run several times in one test, because makeEngine() replaces the engine of the round
  // before; the old gate is dropped first for the same reason as in TearDown(). The counters
  // successes_ and touchesBelow_ are not reset here, so a looping test resets them itself where it
  // matters.
  void build() {
    gate_ = nullptr;
    makeEngine();
    listenBelow();
    gate_ = ParentalControlLayer::createWithPosition({683, 384});
    ASSERT_NE(gate_.get(), nullptr);
    gate_->successCallback = [this] {
      ++successes_;
      shrinkingWhenCalled_ = gate_->numberOfRunningActions() > 0;
    };
    host_->addChild(gate_.get(), 1000);
    // Fifteen frames. A grow action still running later would make the success callback record the
    // gate as shrinking.
    runFor(0.25);  // grown
  }

  engine::Vec2 lockCentre(const Locker* lock) const { return centreOf(lock); }
  Locker* named(size_t i) const { return gate_->getSelectedLockers()[i]; }
  // With five locks and two of them named, one of the first three always qualifies.
  Locker* unnamed() const {
    for (Locker* lock : gate_->getLockers()) {
      if (lock != named(0) && lock != named(1)) return lock;
    }
    return nullptr;
  }
  bool gateGone() const { return gate_->parent() == nullptr; }
  // Compares pointers without following them, so it can be asked about a lock that has already
  // left the gate.
  bool onGate(const Locker* lock) const {
    const auto& children = gate_->children();
    return std::find(children.begin(), children.end(), lock) != children.end();
  }

  // Kept by the test as well, so that it can still be asked about after it removed itself.
  engine::Ref<ParentalControlLayer> gate_;
  int successes_ = 0;
  // Starts as true, so the later check for false passes only if the callback has really run.
  bool shrinkingWhenCalled_ = true;
};

TEST_F(ParentalGateTest, BuildsFiveLocksAndASentenceNamingTwoDifferentOnes) {
  build();
  // Five locks give 5 x 4 = 20 ordered pairs but just 10 unordered ones, so a count above 10
  // proves that both orders occur. Sixty even draws would hit about 19 of the 20.
  std::set<std::pair<int, int>> pairs;
  for (int round = 0; round < 60; ++round) {
    ParentalControlLayer* gate = ParentalControlLayer::createWithPosition({683, 384});
    ASSERT_EQ(gate->getLockers().size(), 5u);
    ASSERT_EQ(gate->getSelectedLockers().size(), 2u);
    EXPECT_NE(gate->getSelectedLockers()[0], gate->getSelectedLockers()[1]);
    pairs.insert({gate->getSelectedLockers()[0]->getNumber(), gate->getSelectedLockers()[1]->getNumber()});
  }
  step();
  EXPECT_GT(pairs.size(), 10u) << "the pair is drawn at random, in either order";

  const engine::Size panel = gate_->contentSize();
  EXPECT_FLOAT_EQ(panel.width, static_cast<float>(0.7 * 1366));
  EXPECT_FLOAT_EQ(panel.height, static_cast<float>(0.6 * 768));
  // The centres stand at 10, 30, 50, 70 and 90 percent of the width: on a panel 956.2 wide, from
  // 95.62 to 860.58.
  for (int i = 0; i < 5; ++i) {
    const Locker* lock = gate_->getLockers()[static_cast<size_t>(i)];
    EXPECT_EQ(lock->getNumber(), i);
    EXPECT_FLOAT_EQ(lock->position().x, static_cast<float>(panel.width * (0.1 + 0.2 * i)));
    EXPECT_FLOAT_EQ(lock->position().y, static_cast<float>(panel.height * 0.3));
    EXPECT_FLOAT_EQ(lock->scale(), 0.5f);
  }
  // Lock numbers start at 0 while the sentence counts from one, so lock 0 reads as "one".
  const char* words[] = {"one", "two", "three", "four", "five"};
  EXPECT_EQ(gate_->getQuestionLabel()->text(), std::string("To go on, touch the locks number ") +
                                                   words[named(0)->getNumber()] + " and " +
                                                   words[named(1)->getNumber()] + ".");
  for (const engine::SystemLabel* label : {gate_->getTitleLabel(), gate_->getQuestionLabel()}) {
    EXPECT_NEAR(label->contentSize().width * label->scale(), 0.7 * panel.width, 0.01);
  }
}

TEST_F(ParentalGateTest, BothNamedLocksInEitherOrderAnswerOnce) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    build();
    successes_ = 0;
    Locker* first = named(reversed ? 1 : 0);
    Locker* second = named(reversed ? 0 : 1);

    tap(lockCentre(first));
    EXPECT_EQ(gate_->getCorrectTouchCount(), 1);
    EXPECT_EQ(successes_, 0);
    runFor(0.45);
    EXPECT_FALSE(onGate(first)) << "the touched lock shrinks away";
    EXPECT_FALSE(gateGone());

    tap(lockCentre(second));
    EXPECT_EQ(successes_, 1);
    EXPECT_FALSE(shrinkingWhenCalled_) << "called before the gate starts to shrink";
    // With the frame that tap() runs, 13 frames have passed since the answer and the gate must
    // still be there; after 15 more, 28 in all, it must have gone.
    runFor(0.2);
    EXPECT_FALSE(gateGone());
    runFor(0.25);
    EXPECT_TRUE(gateGone());
    EXPECT_EQ(touchesBelow_, 0);
  }
}

TEST_F(ParentalGateTest, WrongLockOrTouchOutsideClosesWithoutAnswering) {
  struct Case {
    const char* what;
    bool oneNamedFirst;
    bool outside;
  };
  for (const Case& c : {Case{"an unnamed lock", false, false}, Case{"an unnamed lock after a named one", true, false},
                        Case{"outside the panel", false, true}}) {
    SCOPED_TRACE(c.what);
    build();
    touchesBelow_ = 0;
    // One right lock first, to show that a wrong second touch still ends without an answer.
    if (c.oneNamedFirst) tap(lockCentre(named(0)));
    // The panel is 956.2 x 460.8 around (683, 384), so its lower left corner is near (205, 154)
    // and (20, 20) is well outside.
    tap(c.outside ? engine::Vec2{20, 20} : lockCentre(unnamed()));
    EXPECT_TRUE(gate_->isClosing());
    runFor(0.45);
    EXPECT_TRUE(gateGone());
    EXPECT_EQ(successes_, 0);
    EXPECT_EQ(touchesBelow_, 0) << "the gate swallows every touch";
  }
}

TEST_F(ParentalGateTest, TouchesInsideThePanelMissingTheLocksChangeNothing) {
  build();
  tap(centreOf(gate_->getTitleLabel()));
  tap(gate_->convertToWorldSpace({gate_->contentSize().width * 0.5f, gate_->contentSize().height * 0.05f}));
  // Longer than the 0.45 seconds in which the other tests see a closing gate disappear, so a gate
  // closed by mistake would be noticed.
  runFor(0.5);
  EXPECT_FALSE(gateGone());
  EXPECT_EQ(gate_->getCorrectTouchCount(), 0);
  EXPECT_EQ(touchesBelow_, 0);
}

TEST_F(ParentalGateTest, ALockCountsOnceAndAClosingGateTakesNoAnswer) {
  build();
  tap(lockCentre(named(0)));
  tap(lockCentre(named(0)));  // still shrinking
  EXPECT_EQ(gate_->getCorrectTouchCount(), 1);
  EXPECT_EQ(successes_, 0);

  // The wrong lock has to come before the second named one: in the other order the gate would have
  // its two right answers and call back.
  tap(lockCentre(unnamed()));
  tap(lockCentre(named(1)));  // the gate is already closing
  runFor(0.45);
  EXPECT_EQ(successes_, 0);
  EXPECT_TRUE(gateGone());
}

TEST_F(ParentalGateTest, TouchDuringTheOpeningIsHandledLikeAnyOther) {
  makeEngine();
  listenBelow();
  gate_ = ParentalControlLayer::createWithPosition({683, 384});
  ASSERT_NE(gate_.get(), nullptr);
  EXPECT_EQ(gate_->scale(), 0);
  host_->addChild(gate_.get(), 1000);
  // A panel of scale 0 is a single point, and a touch exactly on it has to count as inside.
  tap({683, 384});  // at scale 0, the panel's centre
  EXPECT_FALSE(gate_->isClosing());
  // Three frames, so the gate is part grown; lockCentre() converts through the gate's current
  // scale and finds the lock where it is now.
  runFor(0.05);
  tap(lockCentre(unnamed()));
  EXPECT_TRUE(gate_->isClosing()) << "a lock of the growing gate";
  EXPECT_EQ(touchesBelow_, 0);

  gate_ = nullptr;
  makeEngine();
  gate_ = ParentalControlLayer::createWithPosition({683, 384});
  host_->addChild(gate_.get(), 1000);
  tap({20, 20});  // outside, at scale 0
  EXPECT_TRUE(gate_->isClosing());
  EXPECT_EQ(gate_->getCorrectTouchCount(), 0);
}

TEST_F(ParentalGateTest, EmptyTitleAndQuestionStillMakeAUsableGate) {
  // Replaces the table SetUp() wrote, and has to come before build(), which creates the labels
  // from it.
  writeStringTable("en", {{"parental_gate_title", ""},
                          {"parental_gate_question_push", ""},
                          {"parental_gate_question_and", ""},
                          {"parental_gate_question_locker", ""},
                          {"parental_gate_locker_one", ""},
                          {"parental_gate_locker_two", ""},
                          {"parental_gate_locker_three", ""},
                          {"parental_gate_locker_four", ""},
                          {"parental_gate_locker_five", ""}});
  build();
  for (const engine::SystemLabel* label : {gate_->getTitleLabel(), gate_->getQuestionLabel()}) {
    ASSERT_NE(label, nullptr);
    // A label is scaled to fit the panel's width, and a fit that divides by a width of zero would
    // show up here as infinity or not a number.
    EXPECT_TRUE(std::isfinite(label->scale()));
  }
  tap(lockCentre(named(1)));
  tap(lockCentre(named(0)));
  EXPECT_EQ(successes_, 1);
}

}  // namespace
