/*
 * Interpolates a node's scale on each axis, linearly from the value read in onStart() to fixed end
 * values.
 */
#include "engine/scene/ScaleTo.h"

#include <new>

#include "engine/scene/Node.h"

namespace engine {

ScaleTo* ScaleTo::create(float duration, float scale) { return create(duration, scale, scale); }

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
  return autoreleasedIfInitialised(new (std::nothrow) ScaleTo(duration, scaleX, scaleY));
}

void ScaleTo::onStart() {
  startX_ = target_->scaleX();
  startY_ = target_->scaleY();
}

void ScaleTo::update(float progress) {
  // The end values are set directly, so no rounding error remains and progress above 1 cannot
  // overshoot.
  if (progress >= 1.0f) {
    target_->setScale(endX_, endY_);
  } else {
    target_->setScale(startX_ + (endX_ - startX_) * progress, startY_ + (endY_ - startY_) * progress);
  }
}

}  // namespace engine
