/*
 * Builds listeners that start with no callback and no node.
 */
#include "engine/scene/KeyListener.h"

#include <new>

namespace engine {

KeyListener* KeyListener::create() {
  return autoreleasedIfInitialised(new (std::nothrow) KeyListener());
}

}  // namespace engine
