#pragma once
// A one-by-one touch listener, registered for a node with EventDispatcher::addTouchListener.
// onBegan returns true to claim the touch; only claimers get its moved, ended and cancelled
// events. A swallowing listener that claims a touch hides it from the listeners below.
// Callbacks that are not set are skipped (an unset onBegan claims nothing).
#include <functional>

#include "engine/base/RefCounted.h"

namespace engine {

class Node;
class Touch;
class TouchEvent;

class TouchListener : public RefCounted {
 public:
  static TouchListener* create();  // autoreleased

  std::function<bool(Touch*, TouchEvent*)> onBegan;
  std::function<void(Touch*, TouchEvent*)> onMoved;
  std::function<void(Touch*, TouchEvent*)> onEnded;
  std::function<void(Touch*, TouchEvent*)> onCancelled;

  void setSwallowTouches(bool swallow) { swallow_ = swallow; }
  bool swallowsTouches() const { return swallow_; }
  // The node it is registered for; null when not registered.
  Node* node() const { return node_; }

 private:
  friend class EventDispatcher;
  TouchListener() = default;

  bool swallow_ = false;
  Node* node_ = nullptr;
};

}  // namespace engine
