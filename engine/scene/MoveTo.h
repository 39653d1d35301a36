#pragma once
// Moves a node in a straight line from where it is at the start to a position in its parent.
#include "engine/math/Vec2.h"
#include "engine/scene/Action.h"

namespace engine {

class MoveTo : public Action {
 public:
  static MoveTo* create(float duration, Vec2 position);  // autoreleased

 protected:
  MoveTo(float duration, Vec2 position) : Action(duration), end_(position) {}
  void onStart() override;
  void update(float progress) override;

 private:
  Vec2 start_;
  Vec2 end_;
};

}  // namespace engine
