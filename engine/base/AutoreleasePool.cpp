#include "engine/base/AutoreleasePool.h"

#include <algorithm>

#include "engine/base/RefCounted.h"

namespace engine {

void AutoreleasePool::add(RefCounted* object) {
  if (object) objects_.push_back(object);
}

void AutoreleasePool::drain() {
  // Swap out first: a destructor that runs here may autorelease again, which must not touch
  // the vector being walked. Loop until nothing new arrived.
  while (!objects_.empty()) {
    std::vector<RefCounted*> batch;
    batch.swap(objects_);
    for (RefCounted* object : batch) object->release();
  }
}

bool AutoreleasePool::contains(const RefCounted* object) const {
  return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

}  // namespace engine
