#pragma once
// Multiplies a node's scale (as it is at the start) by a factor.
#include "engine/scene/Action.h"

namespace engine {

class ScaleBy : public Action {
 public:
  static ScaleBy* create(float duration, float factor);  // autoreleased
  static ScaleBy* create(float duration, float factorX, float factorY);
  // The same duration with the inverse factors. Autoreleased.
  ScaleBy* reverse() const;

 protected:
  ScaleBy(float duration, float fx, float fy) : Action(duration), factorX_(fx), factorY_(fy) {}
  void onStart() override;
  void update(float progress) override;

 private:
  float factorX_, factorY_;
  float startX_ = 1, startY_ = 1;
};

}  // namespace engine
