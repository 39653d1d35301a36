/*
 * Allocates a touch without throwing: null on failure, otherwise already autoreleased.
 */
#include "engine/events/Touch.h"

#include <new>

namespace engine {

Touch* Touch::create(int id, Vec2 location) {
  auto* touch = new (std::nothrow) Touch(id, location);
  if (touch) touch->autorelease();
  return touch;
}

}  // namespace engine
