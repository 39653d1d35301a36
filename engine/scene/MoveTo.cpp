/*
 * Interpolates between the position read in onStart and end_; from progress 1 on it sets end_
 * itself, avoiding rounding error.
 */
#include "engine/scene/MoveTo.h"

#include <new>

#include "engine/scene/Node.h"

namespace engine {

MoveTo* MoveTo::create(float duration, Vec2 position) {
  return autoreleasedIfInitialised(new (std::nothrow) MoveTo(duration, position));
}

void MoveTo::onStart() { start_ = target_->position(); }

void MoveTo::update(float progress) {
  target_->setPosition(progress >= 1.0f ? end_ : start_ + (end_ - start_) * progress);
}

}  // namespace engine
