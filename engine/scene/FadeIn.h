#pragma once
// Takes a node's opacity from 0 (set at the start) to 255.
#include "engine/scene/Action.h"

namespace engine {

class FadeIn : public Action {
 public:
  static FadeIn* create(float duration);  // autoreleased

 protected:
  explicit FadeIn(float duration) : Action(duration) {}
  void onStart() override;
  void update(float progress) override;
};

}  // namespace engine
