/*
 * Allocates touches without throwing and hands them over as autoreleased objects.
 */
#include "engine/scene/Touch.h"

#include <new>

namespace engine {

Touch* Touch::create(int id, Vec2 location) {
  return autoreleasedIfInitialised(new (std::nothrow) Touch(id, location));
}

}  // namespace engine
