#pragma once
// Does nothing for a while; a pause inside a sequence.
#include "engine/scene/Action.h"

namespace engine {

class Delay : public Action {
 public:
  static Delay* create(float duration);  // autoreleased

 protected:
  explicit Delay(float duration) : Action(duration) {}
};

}  // namespace engine
