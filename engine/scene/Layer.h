#pragma once
// A full-screen container: content size = the visible size at creation, anchor (0.5, 0.5),
// and its position is its lower-left corner (ignoresAnchorForPosition() is true by default).
// It can receive the key-released events of the running scene.
#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

namespace engine {

class KeyListener;

class Layer : public Node {
 public:
  // Autoreleased; null on failure.
  static Layer* create();
  bool init() override;

  // While enabled and in the running scene, onKeyReleased receives every key released.
  void setKeyEnabled(bool enabled);
  bool isKeyEnabled() const { return keyListener_ != nullptr; }
  // The key code of a released key; kKeyBack (engine/app/Engine.h) for back and Escape.
  virtual void onKeyReleased(int keyCode);

  // Keeps the layer's own key listener: clean-up stops what others registered for it.
  void cleanup() override;

 protected:
  Layer();
  ~Layer() override;

 private:
  Ref<KeyListener> keyListener_;
};

}  // namespace engine
