/*
 * Builds an action that only lets its duration pass.
 */
#include "engine/scene/Delay.h"

#include <new>

namespace engine {

Delay* Delay::create(float duration) {
  return autoreleasedIfInitialised(new (std::nothrow) Delay(duration));
}

}  // namespace engine
