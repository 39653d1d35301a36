/*
 * Keeps a tree of nodes, each child list sorted by z-order and arrival, and carries entering,
 * leaving, clean-up, drawing and the state dump down it by recursion. Transforms are not cached:
 * they are worked out from the fields on request, walking up the parents, or passed down during a
 * visit. Actions, scheduled callbacks and listeners live in singletons under the node's address,
 * so cleanup and the destructor both clear them there. While SceneGraphContext counts a draw in
 * progress, removeChild queues its work until processDeferredRemovals is called.
 */
#include "engine/scene/Node.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <typeinfo>

#include "engine/base/Log.h"
#include "engine/base/StateWriting.h"
#include "engine/scene/Action.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/SceneGraphContext.h"
#include "engine/scene/Scheduler.h"

namespace engine {
namespace {

// Arrival numbers settle ties: with z 0 and arrivals 5 and 7, the node with 5 is drawn first.
bool drawsBefore(const Node* a, unsigned long arrivalA, const Node* b, unsigned long arrivalB) {
  if (a->localZOrder() != b->localZOrder()) return a->localZOrder() < b->localZOrder();
  return arrivalA < arrivalB;
}

}  // namespace

Node* Node::create() {
  return autoreleasedIfInitialised(new (std::nothrow) Node(), [&](Node& node) { return node.init(); });
}

Node::Node() = default;

Node::~Node() {
  ActionManager::instance().removeAllActions(this);
  Scheduler::instance().unscheduleAll(this);
  EventDispatcher::instance().removeListenersForNode(this);
  // A child that someone else still holds outlives this node, so its parent_ must not be left
  // pointing here.
  for (Node* child : children_) child->parent_ = nullptr;
  children_.clear();
}

bool Node::init() { return true; }

// Keeps the tag the child already has. A null child is passed on so that the check in the other
// overload reports it.
void Node::addChild(Node* child, int zOrder) { addChild(child, zOrder, child ? child->tag_ : kTagNone); }

void Node::addChild(Node* child, int zOrder, int tag) {
  if (!ENGINE_CHECK(child != nullptr, "addChild: the child is null")) return;
  if (!ENGINE_CHECK(child->parent_ == nullptr, "addChild: the child already has a parent; remove it first")) return;
  if (!ENGINE_CHECK(child != this, "addChild: a node cannot be its own child")) return;
  // The z-order has to be set before insertChild, which places the child by it. onEnter comes
  // last, when the parent and the list already agree.
  child->zOrder_ = zOrder;
  child->tag_ = tag;
  child->parent_ = this;
  insertChild(child);
  if (running_) child->onEnter();
}

void Node::insertChild(Node* child) {
  // The new number is the highest so far, so the child goes after those of equal z: adding z 0 to
  // a list with z -1, 0, 0, 2 inserts at index 3.
  child->arrival_ = SceneGraphContext::instance().nextArrival++;
  auto it = std::upper_bound(children_.begin(), children_.end(), child, [](const Node* a, const Node* b) {
    return drawsBefore(a, a->arrival_, b, b->arrival_);
  });
  children_.insert(static_cast<size_t>(it - children_.begin()), child);
}

// Sorts by the original arrival numbers, so a child raised to another z and set back returns to
// its old place among its equals instead of the end.
void Node::sortChildren() {
  children_.stableSort([](const Node* a, const Node* b) { return drawsBefore(a, a->arrival_, b, b->arrival_); });
}

// Without a parent there is no list to sort. A value set before addChild is replaced by that
// call's zOrder argument.
void Node::setLocalZOrder(int zOrder) {
  if (zOrder_ == zOrder) return;
  zOrder_ = zOrder;
  if (parent_) parent_->sortChildren();
}

void Node::removeChild(Node* child, bool cleanup) {
  if (!child || child->parent_ != this) return;
  // visitTree is walking child lists by index at this point, and erasing would shift them under
  // it. Until the queue is processed the child keeps its parent_ and its place, so addChild
  // elsewhere still refuses it.
  if (SceneGraphContext& graph = SceneGraphContext::instance(); graph.drawing > 0) {
    graph.deferredRemovals.push_back({child, cleanup});
    return;
  }
  removeChildNow(child, cleanup);
}

void Node::removeChildNow(Node* child, bool cleanup) {
  if (!children_.contains(child)) return;
  // Held through the removal: the child's onExit or cleanup may take it out of the list itself.
  Ref<Node> removing(child);
  // Leave the running scene and stop first, while the child is still whole, then let go.
  if (child->running_) child->onExit();
  if (cleanup) child->cleanup();
  if (child->parent_ != this) return;  // it left this list already, on its way out
  child->parent_ = nullptr;
  children_.erase(child);
}

void Node::processDeferredRemovals() {
  SceneGraphContext& graph = SceneGraphContext::instance();
  while (!graph.deferredRemovals.empty()) {
    std::vector<SceneGraphContext::DeferredRemoval> batch;
    // Swapping the queue out lets requests made during the loop go into a fresh vector without
    // disturbing the iteration; the outer loop then picks them up.
    batch.swap(graph.deferredRemovals);
    for (auto& removal : batch) {
      Ref<Node> child = std::move(removal.child);  // let go of each as soon as it is carried out
      // Goes through the parent the child has now. One whose parent_ is already null, such as a
      // child queued twice, is skipped.
      if (child->parent_) child->parent_->removeChildNow(child.get(), removal.cleanup);
    }
  }
}

Ref<Node> Node::detachChild(Node* child) {
  if (!children_.contains(child)) return nullptr;
  // Taken before the erase, since the list may hold the last reference. running_ stays as it was,
  // because onExit is not called.
  Ref<Node> detached(child);
  child->parent_ = nullptr;
  children_.erase(child);
  return detached;
}

void Node::removeChildByTag(int tag, bool cleanup) {
  if (Node* child = childByTag(tag)) removeChild(child, cleanup);
}

void Node::removeAllChildren(bool cleanup) {
  // A copy, because removeChild erases from children_ while the loop runs.
  std::vector<Node*> snapshot = children_.items();
  for (Node* child : snapshot) removeChild(child, cleanup);
}

void Node::removeFromParent(bool cleanup) {
  if (parent_) parent_->removeChild(this, cleanup);
}

Node* Node::childByTag(int tag) const {
  for (Node* child : children_) {
    if (child->tag_ == tag) return child;
  }
  return nullptr;
}

AffineTransform Node::nodeToParentTransform() const { return transformToParent(scaleX_, scaleY_); }

// Read from right to left: moves the anchor to the origin, scales, then moves it to its place in
// the parent. Take content 100 by 50, anchor (0.5, 0.5), position (10, 20) and scale 2. With
// ignoresAnchor_ the anchor lands at (60, 45) and the drawn lower-left corner at (-40, -5); at
// scale 1 that corner is at (10, 20).
AffineTransform Node::transformToParent(float scaleX, float scaleY) const {
  Vec2 anchor = anchorPointInPoints();
  float x = position_.x;
  float y = position_.y;
  if (ignoresAnchor_) {
    // The position names the lower-left corner, but scaling still pivots on the anchor.
    x += anchor.x;
    y += anchor.y;
  }
  return AffineTransform::translation(x, y) * AffineTransform::scaling(scaleX, scaleY) *
         AffineTransform::translation(-anchor.x, -anchor.y);
}

AffineTransform Node::nodeToWorldTransform() const {
  AffineTransform t = nodeToParentTransform();
  // Each ancestor multiplies on the left, so the node's own transform applies first and the
  // topmost ancestor's last.
  for (const Node* p = parent_; p; p = p->parent_) t = p->nodeToParentTransform() * t;
  return t;
}

AffineTransform Node::worldToNodeTransform() const { return nodeToWorldTransform().inverted(); }

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const { return worldToNodeTransform().apply(worldPoint); }

Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const { return nodeToWorldTransform().apply(nodePoint); }

Rect Node::boundingBox() const {
  return nodeToParentTransform().applyToRect(Rect(0, 0, contentSize_.width, contentSize_.height));
}

// Takes the point back into this node's space and compares it with the unscaled content box. The
// box choice replaces this node's scale alone; the ancestors' transforms are used in full.
bool Node::hitTest(Vec2 scenePoint, HitBox box) const {
  AffineTransform toScene = box == HitBox::Unscaled ? transformToParent(1, 1) : nodeToParentTransform();
  for (const Node* p = parent_; p; p = p->parent_) toScene = p->nodeToParentTransform() * toScene;
  // Collapsed: no point lies on it, and its inverse would not mean anything.
  if (toScene.a * toScene.d - toScene.b * toScene.c == 0) return false;
  return Rect(0, 0, contentSize_.width, contentSize_.height).containsPoint(toScene.inverted().apply(scenePoint));
}

void Node::onEnter() {
  // Set before the children enter, so a child added from one of their onEnter calls is entered by
  // addChild at once.
  running_ = true;
  // A snapshot: an onEnter override may add or remove children.
  std::vector<Node*> snapshot = children_.items();
  for (Node* child : snapshot) {
    // Skips children that were removed meanwhile or that addChild has already entered, so onEnter
    // does not run twice for them.
    if (child->parent_ == this && !child->running_) child->onEnter();
  }
}

void Node::onExit() {
  std::vector<Node*> snapshot = children_.items();
  for (Node* child : snapshot) {
    if (child->parent_ == this && child->running_) child->onExit();
  }
  // Cleared after the children have left, the reverse of the order in onEnter.
  running_ = false;
}

// Leaves parent_, running_ and the child list alone; it just stops what is attached. Subclasses
// that own a listener, such as Layer and Menu, register it again after calling this.
void Node::cleanup() {
  stopAllActions();
  unscheduleAllCallbacks();
  EventDispatcher::instance().removeListenersForNode(this);
  std::vector<Node*> snapshot = children_.items();
  for (Node* child : snapshot) child->cleanup();
}

Action* Node::runAction(Action* action) {
  if (!ENGINE_CHECK(action != nullptr, "runAction: the action is null")) return nullptr;
  ActionManager::instance().addAction(action, this);
  return action;
}

void Node::stopAction(Action* action) {
  ActionManager::instance().removeAction(action, this);
}

void Node::stopAllActions() { ActionManager::instance().removeAllActions(this); }

int Node::numberOfRunningActions() const { return ActionManager::instance().actionCount(this); }

void Node::schedule(std::function<void(float)> callback, const std::string& key, float interval, unsigned repeat,
                    float delay) {
  Scheduler::instance().schedule(this, key, std::move(callback), interval, repeat, delay);
}

void Node::scheduleOnce(std::function<void(float)> callback, const std::string& key, float delay) {
  // Repeat 0 means no calls after the first, so the interval of 0 does not matter beyond it.
  Scheduler::instance().schedule(this, key, std::move(callback), 0, 0, delay);
}

void Node::unschedule(const std::string& key) { Scheduler::instance().unschedule(this, key); }

void Node::unscheduleAllCallbacks() { Scheduler::instance().unscheduleAll(this); }

bool Node::isScheduled(const std::string& key) const { return Scheduler::instance().isScheduled(this, key); }

void Node::draw(RenderQueue& queue) { (void)queue; }

void Node::visit(RenderQueue& queue, const AffineTransform& parentToPixels, float parentOpacity) {
  SceneGraphContext& graph = SceneGraphContext::instance();
  // A count rather than a flag, so if visits nest, the end of the inner one does not let removals
  // through while the outer is still walking.
  ++graph.drawing;
  visitTree(queue, parentToPixels, parentOpacity);
  --graph.drawing;
}

void Node::visitTree(RenderQueue& queue, const AffineTransform& parentToPixels, float parentOpacity) {
  // Returns before the children, so hiding a node hides its whole subtree.
  if (!visible_) return;
  AffineTransform toPixels = parentToPixels * nodeToParentTransform();
  // Opacity 128 under a parent opacity of 0.5 gives 0.5 * 128 / 255, about 0.25.
  float opacity = parentOpacity * static_cast<float>(opacity_) / 255.0f;
  // Indexed, re-reading the size: a draw override may add children (they are drawn from now
  // on); removals wait until the frame ends.
  size_t i = 0;
  // Stops at the first child whose z is not negative, which relies on the list being sorted; the
  // second loop carries on from the same index.
  for (; i < children_.size() && children_[i]->zOrder_ < 0; ++i) children_[i]->visitTree(queue, toPixels, opacity);
  // Set after the negative children, whose own visits leave their transform and opacity in the
  // queue.
  queue.setNodeState(toPixels, opacity);
  draw(queue);
  for (; i < children_.size(); ++i) children_[i]->visitTree(queue, toPixels, opacity);
}

std::string Node::className() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  // Falls back to the mangled name if demangling fails. The text is copied here because the
  // demangled buffer comes from malloc and is freed next.
  std::string name = (status == 0 && demangled) ? demangled : mangled;
  std::free(demangled);
  size_t colon = name.rfind("::");
  // Skips the two colons: in "engine::Node" the last "::" is at 6, so the name starts at 8.
  if (colon != std::string::npos) name = name.substr(colon + 2);
  return name;
}

void Node::writeStateFields(JsonWriter& writer) const { (void)writer; }

void Node::writeColorField(JsonWriter& writer, Color3B color) {
  writer.Key("color");
  writer.StartArray();
  writer.Int(color.r);
  writer.Int(color.g);
  writer.Int(color.b);
  writer.EndArray();
}

void Node::writeState(JsonWriter& writer) const {
  writer.StartObject();
  writer.Key("class");
  writer.String(className().c_str());
  writer.Key("tag");
  writer.Int(tag_);
  writer.Key("z");
  writer.Int(zOrder_);
  writer.Key("position");
  writeStatePair(writer, position_.x, position_.y);
  writer.Key("worldPosition");
  // The anchor point in world space, not the corner: a 200 by 100 layer at (0, 0) with a centred
  // anchor and no parent gives (100, 50).
  Vec2 world = nodeToWorldTransform().apply(anchorPointInPoints());
  writeStatePair(writer, world.x, world.y);
  writer.Key("anchor");
  writeStatePair(writer, anchor_.x, anchor_.y);
  writer.Key("contentSize");
  writeStatePair(writer, contentSize_.width, contentSize_.height);
  writer.Key("scale");
  writeStatePair(writer, scaleX_, scaleY_);
  writer.Key("opacity");
  writer.Int(opacity_);
  writer.Key("visible");
  writer.Bool(visible_);
  writer.Key("runningActions");
  writer.Int(numberOfRunningActions());
  writer.Key("texture");
  std::string texture = stateTextureName();
  // A node without a texture still writes the key, with null, whereas "text" is left out
  // altogether when stateText() returns null.
  if (texture.empty()) {
    writer.Null();
  } else {
    writer.String(texture.c_str());
  }
  if (const std::string* text = stateText()) {
    writer.Key("text");
    writer.String(text->c_str());
  }
  // Called while this node's object is still open, so a subclass must leave balanced key and value
  // pairs behind.
  writeStateFields(writer);
  writer.Key("children");
  writer.StartArray();
  for (const Node* child : children_) child->writeState(writer);
  writer.EndArray();
  writer.EndObject();
}

}  // namespace engine
