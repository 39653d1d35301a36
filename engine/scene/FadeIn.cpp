/*
 * Drives the target's opacity from the action's progress.
 */
#include "engine/scene/FadeIn.h"

#include <cmath>
#include <new>

#include "engine/scene/Node.h"

namespace engine {

FadeIn* FadeIn::create(float duration) {
  return autoreleasedIfInitialised(new (std::nothrow) FadeIn(duration));
}

void FadeIn::onStart() { target_->setOpacity(0); }

void FadeIn::update(float progress) {
  // Rounds to nearest: progress 0.5 gives 127.5, stored as 128.
  target_->setOpacity(static_cast<uint8_t>(std::lround(255.0f * std::min(progress, 1.0f))));
}

}  // namespace engine
