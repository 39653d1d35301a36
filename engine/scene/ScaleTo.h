#pragma once
// Scales a node from its scale at the start to the given scale.
#include "engine/scene/Action.h"

namespace engine {

class ScaleTo : public Action {
 public:
  static ScaleTo* create(float duration, float scale);  // autoreleased
  static ScaleTo* create(float duration, float scaleX, float scaleY);

 protected:
  ScaleTo(float duration, float sx, float sy) : Action(duration), endX_(sx), endY_(sy) {}
  void onStart() override;
  void update(float progress) override;

 private:
  float startX_ = 1, startY_ = 1;
  float endX_, endY_;
};

}  // namespace engine
