/*
 * Interpolates a node's scale linearly from the value captured in onStart() to that value times
 * the factors.
 */
#include "engine/scene/ScaleBy.h"

#include <new>

#include "engine/scene/Node.h"

namespace engine {

ScaleBy* ScaleBy::create(float duration, float factor) { return create(duration, factor, factor); }

ScaleBy* ScaleBy::create(float duration, float factorX, float factorY) {
  return autoreleasedIfInitialised(new (std::nothrow) ScaleBy(duration, factorX, factorY));
}

ScaleBy* ScaleBy::reverse() const {
  // A zero factor has no inverse, so it stays 0 rather than dividing by zero.
  return create(duration_, factorX_ != 0 ? 1.0f / factorX_ : 0.0f, factorY_ != 0 ? 1.0f / factorY_ : 0.0f);
}

void ScaleBy::onStart() {
  startX_ = target_->scaleX();
  startY_ = target_->scaleY();
}

void ScaleBy::update(float progress) {
  float endX = startX_ * factorX_;
  float endY = startY_ * factorY_;
  // From scale 2 with factor 3, progress 0.5 gives 4 and the end exactly 6.
  if (progress >= 1.0f) {
    target_->setScale(endX, endY);
  } else {
    target_->setScale(startX_ + (endX - startX_) * progress, startY_ + (endY - startY_) * progress);
  }
}

}  // namespace engine
