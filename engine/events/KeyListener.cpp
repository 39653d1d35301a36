/*
 * Allocates a key listener without throwing: null on failure, otherwise already autoreleased.
 */
#include "engine/events/KeyListener.h"

#include <new>

namespace engine {

KeyListener* KeyListener::create() {
  auto* listener = new (std::nothrow) KeyListener();
  if (listener) listener->autorelease();
  return listener;
}

}  // namespace engine
