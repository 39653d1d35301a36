#pragma once
// Receives the key-released events of the running scene, registered for a node with
// EventDispatcher::addKeyListener. The back key and Escape both arrive as kKeyBack.
#include <functional>

#include "engine/base/RefCounted.h"

namespace engine {

class Node;

class KeyListener : public RefCounted {
 public:
  static KeyListener* create();  // autoreleased

  std::function<void(int keyCode, Node* target)> onReleased;

  Node* node() const { return node_; }

 private:
  friend class EventDispatcher;
  KeyListener() = default;

  Node* node_ = nullptr;
};

}  // namespace engine
