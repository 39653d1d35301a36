/*
 * Allocates a touch listener without throwing: null on failure, otherwise already autoreleased.
 */
#include "engine/events/TouchListener.h"

#include <new>

namespace engine {

TouchListener* TouchListener::create() {
  auto* listener = new (std::nothrow) TouchListener();
  if (listener) listener->autorelease();
  return listener;
}

}  // namespace engine
