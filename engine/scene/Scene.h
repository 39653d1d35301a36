#pragma once
// The root of a tree that the scene manager runs. Its content size is the visible size and,
// like a layer, its position is its lower-left corner.
#include "engine/scene/Node.h"

namespace engine {

class Scene : public Node {
 public:
  // Autoreleased; null on failure.
  static Scene* create();
  bool init() override;

 protected:
  Scene() = default;
};

}  // namespace engine
