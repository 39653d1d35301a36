/*
 * Keeps a plain, non-atomic count whose last release deletes the object.
 */
#include "engine/base/RefCounted.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"

namespace engine {

RefCounted::~RefCounted() = default;

void RefCounted::retain() {
  ENGINE_CHECK(referenceCount_ > 0, "retain() on an object that was already freed");
  ++referenceCount_;
}

void RefCounted::release() {
  // The count is already 0 while the destructor runs, so an unmatched release from there is logged
  // instead of deleting twice.
  if (!ENGINE_CHECK(referenceCount_ > 0, "release() without a matching retain()")) return;
  if (--referenceCount_ == 0) delete this;
}

RefCounted* RefCounted::autorelease() {
  AutoreleasePool::instance().add(this);
  return this;
}

void RefCounted::keepUntilFrameEnds() {
  retain();
  autorelease();
}

}  // namespace engine
