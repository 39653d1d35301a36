#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/base/Ref.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/KeyListener.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Node.h"
#include "engine/scene/NotificationHub.h"
#include "engine/scene/Touch.h"
#include "engine/scene/TouchEvent.h"
#include "engine/scene/TouchListener.h"
#include "engine/webview/WebView.h"
#include "tests/engine/EngineFixture.h"

namespace enginetest {
namespace {

using engine::EventDispatcher;
using engine::Node;
using engine::TouchListener;
using engine::TouchPhase;

class EventTest : public EngineFixture {
 protected:
  // A listener on `node` that logs "<name>:<phase>" and claims when told to.
  TouchListener* listen(Node* node, const std::string& name, bool claim, bool swallow = false) {
    auto* l = TouchListener::create();
    l->setSwallowTouches(swallow);
    l->onBegan = [this, name, claim](engine::Touch*, engine::TouchEvent* e) {
      log.push_back(name + ":began");
      EXPECT_NE(e->currentTarget(), nullptr);
      return claim;
    };
    l->onMoved = [this, name](engine::Touch*, engine::TouchEvent*) { log.push_back(name + ":moved"); };
    l->onEnded = [this, name](engine::Touch*, engine::TouchEvent*) { log.push_back(name + ":ended"); };
    l->onCancelled = [this, name](engine::Touch*, engine::TouchEvent*) { log.push_back(name + ":cancelled"); };
    EventDispatcher::instance().addTouchListener(l, node);
    return l;
  }
  Node* child(Node* parent, int z) {
    Node* n = Node::create();
    parent->addChild(n, z);
    return n;
  }
  void press() {
    touch(TouchPhase::Began, 10, 10);
    touch(TouchPhase::Moved, 12, 12);
    touch(TouchPhase::Ended, 12, 12);
    step();
  }
  std::vector<std::string> log;
};

TEST_F(EventTest, AWebViewKeepsTouchesOnItsPageFromWhatLiesBelow) {
  Node* page = child(scene_, 0);
  listen(page, "page", true);
  engine::WebView* view = engine::WebView::create();
  view->setContentSize({100, 100});
  view->setPosition(60, 60);  // covers 10..110 on both axes
  scene_->addChild(view, 1);
  step();

  press();  // at (10, 10): on the page's edge
  EXPECT_TRUE(log.empty());

  touch(TouchPhase::Began, 200, 200);
  touch(TouchPhase::Ended, 200, 200);
  step();
  EXPECT_EQ(log, (std::vector<std::string>{"page:began", "page:ended"}));
}

TEST_F(EventTest, NodeDrawnLastHearsFirst) {
  Node* page = child(scene_, 0);
  Node* behind = child(page, -1);  // drawn before its parent
  Node* dot = child(page, 2);
  Node* above = child(scene_, 1);  // a later sibling of the page, drawn over all of it
  for (auto [n, name] : {std::pair{page, "page"}, {behind, "behind"}, {dot, "dot"}, {above, "above"}}) {
    listen(n, name, false);
  }
  press();
  EXPECT_EQ(log, (std::vector<std::string>{"above:began", "dot:began", "page:began", "behind:began"}));
}

TEST_F(EventTest, OnlyClaimersHearTheRestAndSwallowingHidesTheTouchBelow) {
  Node* low = child(scene_, 0);
  Node* mid = child(scene_, 1);
  Node* top = child(scene_, 2);
  listen(low, "low", true);
  listen(mid, "mid", true, /*swallow=*/true);
  listen(top, "top", false);
  press();
  EXPECT_EQ(log, (std::vector<std::string>{"top:began", "mid:began", "mid:moved", "mid:ended"}));

  // Without swallowing, both claimers follow the touch, the upper one first.
  log.clear();
  EventDispatcher::instance().removeListenersForNode(mid);
  listen(mid, "mid", true, false);
  press();
  EXPECT_EQ(log, (std::vector<std::string>{"top:began", "mid:began", "low:began", "mid:moved", "low:moved",
                                           "mid:ended", "low:ended"}));
}

TEST_F(EventTest, NodesOutsideTheRunningSceneHearNothingButHiddenOnesDo) {
  Node* hidden = child(scene_, 0);
  hidden->setVisible(false);
  engine::Ref<Node> detached = Node::create();  // kept over the frames of the press
  listen(hidden, "hidden", false);
  listen(detached.get(), "detached", true);
  press();
  EXPECT_EQ(log, (std::vector<std::string>{"hidden:began"}));
}

TEST_F(EventTest, RemovingListenersAndNodesFromInsideCallbacks) {
  Node* a = child(scene_, 1);
  Node* b = child(scene_, 0);
  auto* la = TouchListener::create();
  la->onBegan = [&](engine::Touch*, engine::TouchEvent*) {
    log.push_back("a:began");
    b->removeFromParent(true);  // the listener below goes with it
    return true;
  };
  la->onEnded = [&](engine::Touch*, engine::TouchEvent*) {
    log.push_back("a:ended");
    a->removeFromParent(true);
  };
  EventDispatcher::instance().addTouchListener(la, a);
  listen(b, "b", true);
  press();
  EXPECT_EQ(log, (std::vector<std::string>{"a:began", "a:ended"}));
  EXPECT_EQ(EventDispatcher::instance().touchListenerCount(), 0u);
}

TEST_F(EventTest, BackKeyReachesEveryKeyEnabledLayerInTheScene) {
  struct KeyLayer : engine::Layer {
    std::vector<int>* keys = nullptr;
    void onKeyReleased(int code) override { keys->push_back(code); }
  };
  std::vector<int> keys;
  for (int i = 0; i < 2; ++i) {
    auto* layer = new KeyLayer();
    layer->init();
    layer->autorelease();
    layer->keys = &keys;
    layer->setKeyEnabled(true);
    scene_->addChild(layer);
  }
  engine_->keyReleased(engine::kKeyBack);
  step();
  EXPECT_EQ(keys, (std::vector<int>{engine::kKeyBack, engine::kKeyBack}));
}

// An application that does what the game does with the life cycle: stop and restart the frames.
class LifeCycleApp : public engine::Application {
 public:
  bool onLaunch() override { return true; }
  void onEnterBackground() override { engine::SceneManager::instance().stopFrameLoop(); }
  void onEnterForeground() override { engine::SceneManager::instance().startFrameLoop(); }
};

// Life-cycle events travel in the one queue with the touches: a cancel sent in the same batch as
// "minimised" still arrives, a finger left down is cancelled on leaving the foreground, and the
// first touch after returning is a fresh one. Touches while away are dropped.
TEST_F(EventTest, LifeCycleEventsKeepTheirPlaceAmongTouches) {
  LifeCycleApp app;
  listen(child(scene_, 0), "n", true);
  struct Case {
    const char* name;
    bool cancelFirst;
  };
  for (const Case& c : {Case{"cancel then minimise", true}, Case{"minimise with a finger down", false}}) {
    SCOPED_TRACE(c.name);
    log.clear();
    touch(TouchPhase::Began, 10, 10);
    step();
    if (c.cancelFirst) touch(TouchPhase::Cancelled, 10, 10);
    engine_->enterBackground();
    touch(TouchPhase::Began, 10, 10);  // while away: dropped
    step();
    EXPECT_FALSE(engine::SceneManager::instance().isFrameLoopRunning());
    engine_->enterForeground();
    touch(TouchPhase::Began, 10, 10);
    touch(TouchPhase::Ended, 10, 10);
    step();
    EXPECT_EQ(log, (std::vector<std::string>{"n:began", "n:cancelled", "n:began", "n:ended"}));
  }
}

TEST(NotificationHubTest, ObserversInOrderAndSafeRemovalDuringPost) {
  engine::NotificationHub hub;
  std::vector<std::string> calls;
  int ownerA = 0, ownerB = 0;
  hub.addObserver(&ownerA, "lang", [&](engine::RefCounted* o) {
    calls.push_back(o ? "a+object" : "a");
    hub.removeAllObservers(&ownerB);  // B must not be called by this post
  });
  hub.addObserver(&ownerB, "lang", [&](engine::RefCounted*) { calls.push_back("b"); });
  hub.addObserver(&ownerB, "other", [&](engine::RefCounted*) { calls.push_back("other"); });
  hub.post("lang");
  hub.post("other");
  EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
  hub.removeObserver(&ownerA, "lang");
  hub.post("lang");
  EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
}  // namespace enginetest
