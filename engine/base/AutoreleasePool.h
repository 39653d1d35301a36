#pragma once
// The pool of references given up by autorelease(). The frame loop drains it last in every
// frame, so an object created and never adopted lives exactly until the end of that frame.
// Main thread only.
#include <cstddef>
#include <vector>

namespace engine {

class RefCounted;

class AutoreleasePool {
 public:
  static AutoreleasePool& instance();

  // Takes one reference of `object` (the pool does not retain; it releases once per add).
  void add(RefCounted* object);
  // Releases every pooled reference, in the order they were added. Objects autoreleased by
  // destructors that run during the drain are released in the same drain.
  void drain();
  // True when `object` has at least one pooled reference.
  bool contains(const RefCounted* object) const;
  size_t size() const { return objects_.size(); }

 private:
  std::vector<RefCounted*> objects_;
};

}  // namespace engine
