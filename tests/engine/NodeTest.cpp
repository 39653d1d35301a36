/*
 * Checks how scene-graph nodes place, order, own and release one another. Most tests build a small
 * tree, hang it on the fixture's scene_ and call step() to run a frame. The frame's end drops the
 * pool's reference to autoreleased objects, so a node outlives it where a parent, a Ref or a
 * RefVector holds it. The ownership tests compare the shared tally of live Counted nodes before
 * and after such frames, while the geometry tests compare boxes and hit tests with values worked
 * out by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Ref.h"
#include "engine/base/RefVector.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MoveTo.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "tests/engine/EngineFixture.h"

namespace enginetest {
namespace {

using engine::Node;
using engine::Rect;
using engine::Vec2;

// Counts live instances so ownership mistakes show up as numbers, not only under ASan.
class Counted : public Node {
 public:
  // One tally for the whole process, subclasses included, so the tests compare it with a value
  // read earlier and don't expect zero.
  static inline int alive = 0;
  // The pool owns the one reference a new node has. A caller that wants the node past the next
  // step() must add it to a parent or retain it first.
  static Counted* create() {
    auto* n = new Counted();
    n->init();
    n->autorelease();
    return n;
  }
  // Borrowed, and null unless a test sets it; it must outlive the node's last enter or exit.
  std::vector<std::string>* events = nullptr;
  void onEnter() override {
    Node::onEnter();
    if (events) events->push_back("enter");
  }
  void onExit() override {
    if (events) events->push_back("exit");
    Node::onExit();
  }

 protected:
  Counted() { ++alive; }
  ~Counted() override { --alive; }
};

}  // namespace

namespace outer::inner {
class DeepName : public Node {
 public:
  static DeepName* create() {
    auto* n = new DeepName();
    n->autorelease();
    return n;
  }
};
}  // namespace outer::inner

namespace {

TEST(RectTest, EdgesCountForContainmentAndIntersection) {
  Rect r(0, 0, 10, 10);
  struct Case {
    Vec2 p;
    bool inside;
  };
  for (const Case& c : {Case{{0, 0}, true}, Case{{10, 10}, true}, Case{{10, 5}, true}, Case{{10.01f, 5}, false},
                        Case{{5, -0.01f}, false}}) {
    EXPECT_EQ(r.containsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
  }
  EXPECT_TRUE(r.intersectsRect(Rect(10, 10, 5, 5)));  // corners touch
  EXPECT_TRUE(r.intersectsRect(Rect(-5, 3, 5, 1)));   // edges touch
  EXPECT_FALSE(r.intersectsRect(Rect(10.5f, 0, 5, 5)));
}

// One hit test for every kind of node: in scene points, through the node's and its ancestors'
// transforms, edges included, never on a node drawn at no size.
TEST_F(EngineFixture, HitTestTakesScenePointsOnTheContentBoxAsDrawn) {
  struct Look {
    Vec2 position;
    engine::Size size;
    Vec2 anchor;
    float scaleX = 1, scaleY = 1;
    bool ignoresAnchor = false;
  };
  struct Case {
    const char* what;
    Look parent;  // the node's parent, itself a child of a plain root at the origin
    Look node;
    Node::HitBox box;
    std::vector<std::pair<Vec2, bool>> points;
  };
  // An identity transform for the parent: with it, the node's position is already in scene points.
  const Look plain{{0, 0}, {0, 0}, {0, 0}};
  // The dot is 36 x 42 at 0.9, so it reaches 16.2 and 18.9 from its centre: 16 and 18 hit, 17 and
  // 19.5 miss. The nested node starts at 50 + 0.5 * 20 = 60 and is 40 * 0.5 = 20 wide, ending at
  // 80. The unscaled one has its anchor at 10 + 2 * 50 = 110 and keeps its parent's doubling but
  // not its own 0, so it spans 90 to 130 by 100 to 120.
  const std::vector<Case> cases = {
      {"plain, lower-left anchor", plain, {{10, 20}, {100, 50}, {0, 0}}, Node::HitBox::AsDrawn,
       {{{10, 20}, true}, {{110, 70}, true}, {{60, 45}, true}, {{9.9f, 45}, false}, {{60, 70.1f}, false}}},
      {"centred and doubled", plain, {{100, 100}, {10, 10}, {0.5f, 0.5f}, 2, 2}, Node::HitBox::AsDrawn,
       {{{90, 90}, true}, {{110, 110}, true}, {{89.9f, 100}, false}, {{100, 110.1f}, false}}},
      {"a dot after its tap pulse", plain, {{300, 300}, {36, 42}, {0.5f, 0.5f}, 0.9f, 0.9f}, Node::HitBox::AsDrawn,
       {{{300 - 16, 300 - 18}, true}, {{300 + 16, 300 + 18}, true}, {{300 - 17, 300}, false},
        {{300, 300 + 19.5f}, false}}},
      {"mirrored", plain, {{100, 0}, {10, 10}, {0, 0}, -1, 1}, Node::HitBox::AsDrawn,
       {{{90, 5}, true}, {{100, 5}, true}, {{105, 5}, false}}},
      {"layer: position names the corner, scaling pivots on the anchor", plain,
       {{0, 0}, {100, 100}, {0.5f, 0.5f}, 0.5f, 0.5f, true}, Node::HitBox::AsDrawn,
       {{{25, 25}, true}, {{75, 75}, true}, {{24, 50}, false}, {{10, 10}, false}}},
      {"nested in a moved, halved parent", {{50, 0}, {0, 0}, {0, 0}, 0.5f, 0.5f},
       {{20, 20}, {40, 40}, {0, 0}}, Node::HitBox::AsDrawn,
       {{{60, 10}, true}, {{80, 30}, true}, {{81, 20}, false}, {{20, 20}, false}}},
      {"at scale 0, even on its anchor", plain, {{50, 50}, {20, 20}, {0.5f, 0.5f}, 0, 0}, Node::HitBox::AsDrawn,
       {{{50, 50}, false}, {{45, 45}, false}}},
      {"inside a parent at scale 0", {{0, 0}, {0, 0}, {0, 0}, 0, 0}, {{0, 0}, {20, 20}, {0, 0}},
       Node::HitBox::AsDrawn, {{{0, 0}, false}, {{10, 10}, false}}},
      {"growing from 0, measured unscaled", {{10, 10}, {0, 0}, {0, 0}, 2, 2},
       {{50, 50}, {20, 10}, {0.5f, 0.5f}, 0, 0}, Node::HitBox::Unscaled,
       {{{90, 100}, true}, {{130, 120}, true}, {{89, 110}, false}, {{110, 121}, false}}},
  };
  for (const Case& c : cases) {
    Node* root = Node::create();
    Node* parent = Node::create();
    Node* node = Node::create();
    for (auto [n, look] : {std::pair{parent, c.parent}, std::pair{node, c.node}}) {
      n->setPosition(look.position);
      n->setContentSize(look.size);
      n->setAnchorPoint(look.anchor);
      n->setScale(look.scaleX, look.scaleY);
      n->setIgnoresAnchorForPosition(look.ignoresAnchor);
    }
    root->addChild(parent);
    parent->addChild(node);
    for (const auto& [point, hit] : c.points) {
      EXPECT_EQ(node->hitTest(point, c.box), hit) << c.what << " at " << point.x << "," << point.y;
    }
  }
}

TEST_F(EngineFixture, ChildrenOrderByZThenArrivalAndFindByTag) {
  Node* parent = Node::create();
  std::vector<Node*> made;
  // The tag is the index of creation, so z values 2, 0, -1, 0, 2 sort to tag 2, then 1 and 3, then
  // 0 and 4.
  for (int z : {2, 0, -1, 0, 2}) {
    Node* n = Node::create();
    parent->addChild(n, z, static_cast<int>(made.size()));
    made.push_back(n);
  }
  std::vector<int> tags;
  for (Node* c : parent->children()) tags.push_back(c->tag());
  EXPECT_EQ(tags, (std::vector<int>{2, 1, 3, 0, 4}));

  made[1]->setLocalZOrder(3);  // moves to the end; ties keep their arrival order
  tags.clear();
  for (Node* c : parent->children()) tags.push_back(c->tag());
  EXPECT_EQ(tags, (std::vector<int>{2, 3, 0, 4, 1}));
  EXPECT_EQ(parent->childByTag(4), made[4]);
  EXPECT_EQ(parent->childByTag(42), nullptr);
  step();
}

TEST_F(EngineFixture, TransformsHonourAnchorScaleAndIgnoredAnchor) {
  Node* node = Node::create();
  node->setContentSize({100, 50});
  node->setAnchorPoint({0.5f, 0.5f});
  node->setPosition(200, 100);
  node->setScale(2, 0.5f);
  scene_->addChild(node);
  // The anchor is (50, 25) in the node, which the scale turns into (100, 12.5); taken from (200,
  // 100) that gives the corner (100, 87.5).
  Rect box = node->boundingBox();
  EXPECT_EQ(box, Rect(100, 87.5f, 200, 25));
  EXPECT_EQ(node->convertToWorldSpace({50, 25}), Vec2(200, 100));  // the anchor is the position
  Vec2 local = node->convertToNodeSpace({100, 87.5f});
  EXPECT_NEAR(local.x, 0, 1e-4);
  EXPECT_NEAR(local.y, 0, 1e-4);

  // A layer's position is its lower-left corner; it still scales about its anchor.
  engine::Layer* layer = engine::Layer::create();
  layer->setContentSize({100, 100});
  layer->setPosition(10, 20);
  EXPECT_EQ(layer->boundingBox(), Rect(10, 20, 100, 100));
  layer->setScale(0.5f);
  // Halved about its centre at (60, 70), the layer reaches 25 to either side, so its corner moves
  // from (10, 20) to (35, 45).
  EXPECT_EQ(layer->boundingBox(), Rect(35, 45, 50, 50));
  layer->setIgnoresAnchorForPosition(false);
  // Now (10, 20) is where the anchor goes, 25 in from the edges of the halved box.
  EXPECT_EQ(layer->boundingBox(), Rect(-15, -5, 50, 50));

  // Nested: a child's world position goes through its parent's transform.
  Node* child = Node::create();
  child->setPosition(10, 0);
  node->addChild(child);
  // The node's origin is at (100, 87.5) and its x scale is 2, so 10 along x becomes 100 + 20.
  EXPECT_EQ(child->convertToWorldSpace({0, 0}), Vec2(120, 87.5f));
  step();
}

TEST_F(EngineFixture, AutoreleasedNodesLiveUntilTheFrameEndsUnlessAdopted) {
  int before = Counted::alive;
  Counted::create();                       // never adopted
  Counted* kept = Counted::create();       // adopted
  scene_->addChild(kept);
  EXPECT_EQ(Counted::alive, before + 2);
  // Drops the pool's references: the first node dies, the second is left with the scene's alone.
  step();
  EXPECT_EQ(Counted::alive, before + 1);
  EXPECT_EQ(kept->referenceCount(), 1);

  engine::RefVector<Counted> array;
  // Must come before the removal, since the scene holds the last reference and kept would
  // otherwise dangle.
  array.pushBack(kept);
  kept->removeFromParent();
  step();
  EXPECT_EQ(Counted::alive, before + 1) << "the array still holds it";
  // Gives up the last reference, so the node dies at once, without waiting for a frame.
  array.clear();
  EXPECT_EQ(Counted::alive, before);
}

TEST_F(EngineFixture, EnterAndExitFollowTheRunningScene) {
  std::vector<std::string> events;
  Node* holder = Node::create();
  Counted* leaf = Counted::create();
  // Set before the holder joins the scene, or the enter would go unrecorded.
  leaf->events = &events;
  holder->addChild(leaf);
  EXPECT_FALSE(leaf->isRunning());
  scene_->addChild(holder);
  EXPECT_TRUE(leaf->isRunning());
  holder->removeFromParent(false);  // still alive: released at the frame end below
  EXPECT_FALSE(leaf->isRunning());
  EXPECT_EQ(events, (std::vector<std::string>{"enter", "exit"}));
  step();
}

TEST_F(EngineFixture, CleanupStopsActionsAndCallbacksOfTheWholeSubtree) {
  Node* parent = Node::create();
  Node* child = Node::create();
  parent->addChild(child);
  scene_->addChild(parent);
  int calls = 0;
  child->runAction(engine::MoveTo::create(1, {100, 0}));
  child->schedule([&](float) { ++calls; }, "tick", 0);
  {
    engine::Ref<Node> keep = parent;  // between its removal and its return
    // Called on the parent but checked on the child, since cleanup has to reach descendants.
    parent->removeFromParent(true);
    EXPECT_EQ(child->numberOfRunningActions(), 0);
    EXPECT_FALSE(child->isScheduled("tick"));
    // Back in the running scene, an action or callback that was merely paused would resume and
    // show up in the frames below.
    scene_->addChild(parent);
  }
  step(3);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(child->position(), Vec2(0, 0));
}

TEST_F(EngineFixture, RemovalDuringDrawWaitsForTheFrameEnd) {
  // A draw override that removes a sibling must not pull it out from under the visit.
  struct Remover : Node {
    Node* victim = nullptr;
    void draw(engine::RenderQueue&) override {
      if (victim) victim->removeFromParent();
      // Cleared so that later draws don't touch a node that may be gone.
      victim = nullptr;
    }
  };
  auto* remover = new Remover();
  remover->autorelease();
  Counted* victim = Counted::create();
  // Taken with the victim already alive, hence the expected drop of one.
  int before = Counted::alive;
  remover->victim = victim;
  // Added first at the same z, so it is drawn before the victim and the visit has yet to reach the
  // node it removes.
  scene_->addChild(remover);
  scene_->addChild(victim);
  step();
  EXPECT_EQ(Counted::alive, before - 1);
  EXPECT_EQ(scene_->children().size(), 1u);
}

// A child that takes itself out of its parent while it leaves (its onExit removes it) is
// removed once: its parent lets go of it exactly once, however the removal began.
TEST_F(EngineFixture, AChildThatRemovesItselfWhileLeavingIsReleasedOnce) {
  struct LeavesAlone : Counted {
    void onExit() override {
      Counted::onExit();
      removeFromParent();
    }
  };
  const int errorsBefore = engine::logErrorCount();
  for (bool cleanup : {true, false}) {
    SCOPED_TRACE(cleanup ? "with cleanup" : "without cleanup");
    int before = Counted::alive;
    auto* child = new LeavesAlone();
    child->autorelease();
    scene_->addChild(child);
    step();  // only the scene holds it now
    ASSERT_EQ(child->referenceCount(), 1);
    // Ends the last reference, so child dangles from here on and the checks look at the tally and
    // the scene instead.
    child->removeFromParent(cleanup);
    EXPECT_EQ(Counted::alive, before);
    EXPECT_TRUE(scene_->children().empty());
    step();
  }
  EXPECT_EQ(engine::logErrorCount(), errorsBefore) << "no release without a matching retain";
}

TEST(NodeNameTest, ClassNameIsTheMostDerivedWithoutNamespaces) {
  // No scene and no frame are needed: className() answers for a node just created.
  engine::Engine engine;
  Node* plain = Node::create();
  EXPECT_EQ(plain->className(), "Node");
  EXPECT_EQ(outer::inner::DeepName::create()->className(), "DeepName");
}

}  // namespace
}  // namespace enginetest
