/*
 * Routes a single touch and key releases to listeners bound to nodes, ranking them by a fresh
 * numbering of the scene tree. touchBegan offers the touch down that ranking and gathers in
 * claimers_ the listeners that accept it; later phases go through deliver to those claimers alone.
 * touch_ stays set from an accepted began until its end or cancel, and without it the later phases
 * do nothing. Each walk uses a retained copy and checks the live list before calling a listener,
 * because callbacks may change the registrations.
 */
#include "engine/scene/EventDispatcher.h"

#include <algorithm>
#include <unordered_map>

#include "engine/base/Log.h"
#include "engine/scene/KeyListener.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Touch.h"
#include "engine/scene/TouchEvent.h"
#include "engine/scene/TouchListener.h"

namespace engine {
namespace {

// Numbers every node of the tree in drawing order: children of negative z, the node, then
// the rest, as Node::visit draws them.
void numberInDrawOrder(const Node* node, std::unordered_map<const Node*, int>& order, int& next) {
  const auto& children = node->children();
  size_t i = 0;
  // Relies on children being sorted by z, as the loop stops at the first one not negative. With
  // children at z -1, 0 and 2, the first gets 0, the node 1 and the others 2 and 3.
  for (; i < children.size() && children[i]->localZOrder() < 0; ++i) numberInDrawOrder(children[i], order, next);
  order[node] = next++;
  for (; i < children.size(); ++i) numberInDrawOrder(children[i], order, next);
}

}  // namespace

EventDispatcher::EventDispatcher() = default;
EventDispatcher::~EventDispatcher() = default;

void EventDispatcher::addTouchListener(TouchListener* listener, Node* node) {
  if (!ENGINE_CHECK(listener && node, "addTouchListener: needs a listener and a node")) return;
  // A set node_ is the mark of being registered; removal and clear() reset it, so the listener can
  // be added again.
  if (!ENGINE_CHECK(listener->node_ == nullptr, "addTouchListener: the listener is registered already")) return;
  listener->node_ = node;
  touchListeners_.pushBack(listener);
}

void EventDispatcher::removeTouchListener(TouchListener* listener) {
  if (!touchListeners_.contains(listener)) return;
  listener->node_ = nullptr;
  // Leaves the claimers too, so a touch in progress no longer reaches it.
  claimers_.erase(listener);
  touchListeners_.erase(listener);
}

void EventDispatcher::addKeyListener(KeyListener* listener, Node* node) {
  if (!ENGINE_CHECK(listener && node, "addKeyListener: needs a listener and a node")) return;
  if (!ENGINE_CHECK(listener->node_ == nullptr, "addKeyListener: the listener is registered already")) return;
  listener->node_ = node;
  keyListeners_.pushBack(listener);
}

void EventDispatcher::removeKeyListener(KeyListener* listener) {
  if (!keyListeners_.contains(listener)) return;
  listener->node_ = nullptr;
  keyListeners_.erase(listener);
}

void EventDispatcher::removeListenersForNode(const Node* node) {
  // Gathered first, because removing a listener changes the list being walked.
  std::vector<TouchListener*> touches;
  for (TouchListener* l : touchListeners_) {
    if (l->node_ == node) touches.push_back(l);
  }
  for (TouchListener* l : touches) removeTouchListener(l);
  std::vector<KeyListener*> keys;
  for (KeyListener* l : keyListeners_) {
    if (l->node_ == node) keys.push_back(l);
  }
  for (KeyListener* l : keys) removeKeyListener(l);
}

template <typename Listener>
std::vector<Listener*> EventDispatcher::inPriorityOrder(Scene* scene, const RefVector<Listener>& listeners) const {
  std::vector<Listener*> result;
  if (!scene || !scene->isRunning()) return result;
  std::unordered_map<const Node*, int> order;
  int next = 0;
  numberInDrawOrder(scene, order, next);
  std::vector<std::pair<int, Listener*>> ranked;
  for (Listener* l : listeners) {
    auto found = order.find(l->node());
    // Leaves out listeners whose node is not in this scene's tree.
    if (found == order.end() || !l->node()->isRunning()) continue;
    ranked.push_back({found->second, l});
  }
  // Drawn last first; listeners of one node in the order they were added (stable).
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto& [rank, l] : ranked) result.push_back(l);
  return result;
}

void EventDispatcher::touchBegan(Scene* scene, Vec2 location) {
  if (touch_) return;
  touch_ = Touch::create(0, location);
  // Kept for the walk: a callback may remove listeners, or the nodes that own them.
  const RefVector<TouchListener> listeners(inPriorityOrder(scene, touchListeners_));
  for (TouchListener* l : listeners) {
    // An earlier callback may have ended the touch or removed this listener.
    if (!touch_ || !touchListeners_.contains(l) || !l->onBegan) continue;
    Node* node = l->node();
    if (!node->isRunning()) continue;
    node->keepUntilFrameEnds();
    TouchEvent event(node);
    bool claimed = l->onBegan(touch_.get(), &event);
    // A listener that removed itself inside onBegan gets no claim, even if it returned true.
    if (claimed && touchListeners_.contains(l)) {
      claimers_.pushBack(l);
      // Swallowing counts only with a claim: a listener that returns false lets the touch go on to
      // the next.
      if (l->swallowsTouches()) break;
    }
  }
  // With no claimer the touch is dropped now, so the next began is not ignored.
  if (claimers_.empty() && touch_) touch_.take()->autorelease();
}

void EventDispatcher::touchMoved(Scene* scene, Vec2 location) { deliver(scene, Phase::Moved, location); }
void EventDispatcher::touchEnded(Scene* scene, Vec2 location) { deliver(scene, Phase::Ended, location); }
void EventDispatcher::touchCancelled(Scene* scene, Vec2 location) { deliver(scene, Phase::Cancelled, location); }

void EventDispatcher::cancelActiveTouch(Scene* scene) {
  if (touch_) deliver(scene, Phase::Cancelled, touch_->location());
}

void EventDispatcher::deliver(Scene* scene, Phase phase, Vec2 location) {
  (void)scene;
  if (!touch_) return;
  // Keeps the touch alive if a callback cancels it or clears the dispatcher.
  const Ref<Touch> touch = touch_;
  touch->moveTo(location);
  const RefVector<TouchListener> claimers = claimers_;
  for (TouchListener* l : claimers) {
    // Skips claimers removed by a callback earlier in this walk.
    if (!claimers_.contains(l)) continue;
    Node* node = l->node();
    if (!node || !node->isRunning()) continue;
    const auto& callback = phase == Phase::Moved ? l->onMoved : phase == Phase::Ended ? l->onEnded : l->onCancelled;
    if (!callback) continue;
    node->keepUntilFrameEnds();
    TouchEvent event(node);
    auto call = callback;  // the callback may replace itself
    call(touch.get(), &event);
  }
  // A callback may already have finished this touch and let a new one begin; comparing with the
  // held touch leaves the new one and its claimers alone.
  if (phase != Phase::Moved && touch_ == touch) {
    claimers_.clear();
    touch_.take()->autorelease();  // still readable by anyone holding it until the frame ends
  }
}

void EventDispatcher::keyReleased(Scene* scene, int keyCode) {
  // Keys have no claiming: each listener still registered on a running node hears the release.
  const RefVector<KeyListener> listeners(inPriorityOrder(scene, keyListeners_));
  for (KeyListener* l : listeners) {
    if (!keyListeners_.contains(l) || !l->onReleased) continue;
    Node* node = l->node();
    if (!node->isRunning()) continue;
    node->keepUntilFrameEnds();
    auto call = l->onReleased;
    call(keyCode, node);
  }
}

void EventDispatcher::clear() {
  claimers_.clear();
  // Unbinds before letting go, since others may still hold the listeners.
  for (TouchListener* l : touchListeners_) l->node_ = nullptr;
  touchListeners_.clear();
  for (KeyListener* l : keyListeners_) l->node_ = nullptr;
  keyListeners_.clear();
  // The touch goes without a cancelled event.
  touch_ = nullptr;
}

}  // namespace engine
