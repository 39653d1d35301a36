#pragma once
// Delivers touches and keys to the listeners of nodes in the running scene, with scene-graph
// priority: the node drawn last is offered an event first (a node is drawn after its children
// of negative z-order and before the others; listeners of one node in the order added).
// Visibility plays no part here. The dispatcher retains listeners, never nodes: a node's
// destructor and cleanup() remove its listeners. Adding or removing listeners from inside a
// callback is safe; a listener added meanwhile first hears the next event. Main thread only.
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/RefVector.h"
#include "engine/math/Vec2.h"

namespace engine {

class KeyListener;
class Node;
class Scene;
class Touch;
class TouchListener;

class EventDispatcher {
 public:
  static EventDispatcher& instance();

  EventDispatcher();
  ~EventDispatcher();
  EventDispatcher(const EventDispatcher&) = delete;
  EventDispatcher& operator=(const EventDispatcher&) = delete;

  // A listener belongs to one node at a time; adding it again is refused.
  void addTouchListener(TouchListener* listener, Node* node);
  void removeTouchListener(TouchListener* listener);
  void addKeyListener(KeyListener* listener, Node* node);
  void removeKeyListener(KeyListener* listener);
  void removeListenersForNode(const Node* node);
  size_t touchListenerCount() const { return touchListeners_.size(); }
  size_t keyListenerCount() const { return keyListeners_.size(); }

  // Engine use: one finger, location in points; `scene` is the running scene (null: no one
  // listens). A began while a touch is down is ignored.
  void touchBegan(Scene* scene, Vec2 location);
  void touchMoved(Scene* scene, Vec2 location);
  void touchEnded(Scene* scene, Vec2 location);
  void touchCancelled(Scene* scene, Vec2 location);
  // Sends a cancelled event for the touch that is down, if any (scene changes).
  void cancelActiveTouch(Scene* scene);
  void keyReleased(Scene* scene, int keyCode);
  // The touch that is down, or null.
  Touch* activeTouch() const { return touch_.get(); }

  void clear();

 private:
  enum class Phase { Moved, Ended, Cancelled };
  template <typename Listener>
  std::vector<Listener*> inPriorityOrder(Scene* scene, const RefVector<Listener>& listeners) const;
  void deliver(Scene* scene, Phase phase, Vec2 location);

  RefVector<TouchListener> touchListeners_;
  RefVector<KeyListener> keyListeners_;
  RefVector<TouchListener> claimers_;  // in priority order
  Ref<Touch> touch_;
};

}  // namespace engine
