/*
 * Allocates listeners that start unregistered and do not swallow touches.
 */
#include "engine/scene/TouchListener.h"

#include <new>

namespace engine {

TouchListener* TouchListener::create() {
  return autoreleasedIfInitialised(new (std::nothrow) TouchListener());
}

}  // namespace engine
