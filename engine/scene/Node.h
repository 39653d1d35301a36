#pragma once
// The scene graph's node: transform, children, order, visibility, and the hooks through which
// actions, scheduled callbacks, touch listeners, drawing and the state dump reach it.
// Main thread only.
//
// Ownership: a node is reference counted (RefCounted). A parent retains its children and
// releases them when they are removed or when it is destroyed; classes keep plain pointers to
// their children. Actions, scheduled callbacks and listeners never keep a node alive: they are
// dropped when the node is cleaned up or destroyed.
//
// Coordinates are points, y up. A node's position is where its anchor point lies in the
// parent, unless ignoresAnchorForPosition() is set (layers and scenes), in which case it is
// where the lower-left corner of its unscaled content box lies; either way scaling happens
// about the anchor point.
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Hooks.h"
#include "engine/base/Ref.h"
#include "engine/base/RefCounted.h"
#include "engine/base/RefVector.h"
#include "engine/math/AffineTransform.h"
#include "engine/math/Color3B.h"
#include "engine/math/Rect.h"
#include "engine/math/Size.h"
#include "engine/math/Vec2.h"

namespace engine {

class Action;
class RenderQueue;

class Node : public RefCounted {
 public:
  static constexpr int kTagNone = -1;
  // Repeat count for schedule(): the callback runs until it is unscheduled.
  static constexpr unsigned kRepeatForever = 0xFFFFFFFFu;

  // An empty node: anchor (0, 0), no content size. Autoreleased; null on failure.
  static Node* create();
  // Subclasses chain to it; false aborts creation.
  virtual bool init();

  // --- Children -------------------------------------------------------------------------
  // Children are drawn in ascending z-order and, within one z-order, in the order they were
  // added. Adding retains the child; it must not have a parent already. When this node is in
  // the running scene the child enters it at once.
  void addChild(Node* child, int zOrder = 0);
  void addChild(Node* child, int zOrder, int tag);
  // With cleanup the child's actions, scheduled callbacks and listeners stop (recursively)
  // before it is released. Removal requested while the tree is being drawn is carried out at
  // the end of the frame.
  void removeChild(Node* child, bool cleanup = true);
  void removeChildByTag(int tag, bool cleanup = true);
  void removeAllChildren(bool cleanup = true);
  void removeFromParent(bool cleanup = true);
  // The first child (in drawing order) with the tag; null when none.
  Node* childByTag(int tag) const;
  // In drawing order.
  const std::vector<Node*>& children() const { return children_.items(); }
  Node* parent() const { return parent_; }

  int localZOrder() const { return zOrder_; }
  void setLocalZOrder(int zOrder);
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }

  // --- Geometry -------------------------------------------------------------------------
  Vec2 position() const { return position_; }
  void setPosition(Vec2 position) { position_ = position; }
  void setPosition(float x, float y) { position_ = {x, y}; }
  // In units of the content size: (0, 0) lower left, (0.5, 0.5) centre.
  Vec2 anchorPoint() const { return anchor_; }
  void setAnchorPoint(Vec2 anchor) { anchor_ = anchor; }
  Vec2 anchorPointInPoints() const { return {anchor_.x * contentSize_.width, anchor_.y * contentSize_.height}; }
  bool ignoresAnchorForPosition() const { return ignoresAnchor_; }
  void setIgnoresAnchorForPosition(bool ignores) { ignoresAnchor_ = ignores; }
  Size contentSize() const { return contentSize_; }
  virtual void setContentSize(Size size) { contentSize_ = size; }

  float scaleX() const { return scaleX_; }
  float scaleY() const { return scaleY_; }
  // The x scale; meaningful when both are equal.
  float scale() const { return scaleX_; }
  void setScale(float scale) { scaleX_ = scaleY_ = scale; }
  void setScale(float scaleX, float scaleY) { scaleX_ = scaleX; scaleY_ = scaleY; }
  void setScaleX(float scaleX) { scaleX_ = scaleX; }
  void setScaleY(float scaleY) { scaleY_ = scaleY; }

  bool isVisible() const { return visible_; }
  void setVisible(bool visible) { visible_ = visible; }
  // 0-255; drawing multiplies it down the tree.
  uint8_t opacity() const { return opacity_; }
  void setOpacity(uint8_t opacity) { opacity_ = opacity; }
  // The tint of what the node draws (sprites, labels, coloured layers); white by default.
  Color3B color() const { return color_; }
  virtual void setColor(Color3B color) { color_ = color; }

  // From this node's space into its parent's.
  AffineTransform nodeToParentTransform() const;
  // From this node's space into the space of its topmost ancestor (the scene when the node is
  // in one), in points with the origin at the bottom left.
  AffineTransform nodeToWorldTransform() const;
  AffineTransform worldToNodeTransform() const;
  Vec2 convertToNodeSpace(Vec2 worldPoint) const;
  Vec2 convertToWorldSpace(Vec2 nodePoint) const;
  // The content box (0, 0, content size) in the parent's coordinates.
  Rect boundingBox() const;
  // How hitTest measures the node itself; its ancestors always count as drawn.
  enum class HitBox {
    AsDrawn,   // with this node's own scale
    Unscaled,  // as if its own scale were 1: a panel that grows into place answers at full size meanwhile
  };
  // Whether `scenePoint`, in the space of the topmost ancestor (where touches are reported),
  // falls on this node's content box, edges included. A node drawn at no size (a zero scale on
  // the way) is never hit. Visibility is left to the caller.
  bool hitTest(Vec2 scenePoint, HitBox box = HitBox::AsDrawn) const;

  // --- Running scene --------------------------------------------------------------------
  // True while the node is part of the running scene.
  bool isRunning() const { return running_; }
  // Called (recursively, parents first) when the node joins / leaves the running scene.
  // Overrides must call the base.
  virtual void onEnter();
  virtual void onExit();
  // Stops this node's actions, scheduled callbacks and listeners, then its children's.
  virtual void cleanup();

  // --- Actions --------------------------------------------------------------------------
  // Runs `action` on this node and returns it. An action on a node outside the running
  // scene starts when the node enters it.
  Action* runAction(Action* action);
  void stopAction(Action* action);
  void stopAllActions();
  // Actions added and not yet finished, including those waiting for the node to enter.
  int numberOfRunningActions() const;

  // --- Scheduled callbacks --------------------------------------------------------------
  // Calls `callback` with the seconds of frame time since its previous call (or since it was
  // scheduled). The first call comes `delay` seconds after scheduling, or `interval` seconds
  // after when delay is 0; later calls every `interval` seconds (0: every frame). `repeat`
  // counts the calls after the first: the callback runs repeat + 1 times in all, or until
  // unscheduled with kRepeatForever. So interval 3, delay 3, repeat 1000 calls at 3 s, 6 s,
  // ... 3003 s. Time only counts while the node is in the running scene. Scheduling a key
  // that is already scheduled replaces it. Safe to call from inside any callback.
  void schedule(std::function<void(float)> callback, const std::string& key, float interval,
                unsigned repeat = kRepeatForever, float delay = 0);
  // One call, `delay` seconds from now.
  void scheduleOnce(std::function<void(float)> callback, const std::string& key, float delay);
  void unschedule(const std::string& key);
  void unscheduleAllCallbacks();
  bool isScheduled(const std::string& key) const;

  // --- Drawing --------------------------------------------------------------------------
  // Called once per frame for every visible node of the running scene, after its children of
  // negative z-order and before the others, with the queue set to this node's transform and
  // opacity. Engine kinds emit their geometry here; game classes may override it as their
  // per-frame draw (a plain node or layer draws nothing, so overriding loses nothing).
  virtual void draw(RenderQueue& queue);
  // Engine use: draws this subtree. `parentToPixels` maps the parent's space to framebuffer
  // pixels; `parentOpacity` is the product of the ancestors' opacities in 0..1.
  void visit(RenderQueue& queue, const AffineTransform& parentToPixels, float parentOpacity);

  // --- State dump -----------------------------------------------------------------------
  // Writes this subtree as one JSON object: class, tag, z, position, worldPosition, anchor,
  // contentSize, scale, opacity, visible, runningActions, texture, text (labels), the
  // class's own fields, children.
  void writeState(JsonWriter& writer) const;
  // The most-derived class name without namespace ("Sprite", "GameScreen").
  std::string className() const;

  // Engine use: carries out removals that were requested while the tree was being drawn.
  static void processDeferredRemovals();

 protected:
  Node();
  ~Node() override;

  // Fields of the subclass for its node in the state dump: writer.Key(...) then a value, as
  // many as it likes.
  virtual void writeStateFields(JsonWriter& writer) const;
  // Writes "color": [r, g, b], for the kinds that are tinted.
  static void writeColorField(JsonWriter& writer, Color3B color);
  // The asset name of what the node shows ("medium/dot_blue.png"); empty for none (null).
  virtual std::string stateTextureName() const { return {}; }
  // Labels return their text; others null (no "text" field).
  virtual const std::string* stateText() const { return nullptr; }

  // For scenes that hold other scenes (transitions): takes the child out of the list without
  // onExit or cleanup and hands over the reference the list held (null when not a child).
  Ref<Node> detachChild(Node* child);
  // Marks only this node as running or not, leaving the children as they are.
  void setRunningFlag(bool running) { running_ = running; }

 private:
  AffineTransform transformToParent(float scaleX, float scaleY) const;
  void insertChild(Node* child);
  void sortChildren();
  void removeChildNow(Node* child, bool cleanup);
  // visit() without marking the tree as being drawn, which visit() does once for the subtree.
  void visitTree(RenderQueue& queue, const AffineTransform& parentToPixels, float parentOpacity);

  RefVector<Node> children_;  // each child held once, for as long as it is in the list
  Node* parent_ = nullptr;
  int zOrder_ = 0;
  unsigned long arrival_ = 0;  // insertion order, for the stable order within one z
  int tag_ = kTagNone;
  Vec2 position_;
  Vec2 anchor_;
  Size contentSize_;
  float scaleX_ = 1;
  float scaleY_ = 1;
  bool ignoresAnchor_ = false;
  bool visible_ = true;
  bool running_ = false;
  uint8_t opacity_ = 255;
  Color3B color_;
};

}  // namespace engine
