#pragma once
// Shared ownership for the scene graph and the game's own objects: an intrusive reference
// count that starts at 1 for the creator, plus the auto-release pool that gives up the creator's
// reference at the end of the frame. Everything else in the engine uses plain RAII.
// Main thread only.
//
// The creation shape every kind shares (see autoreleasedIfInitialised below):
//   static Thing* create() {
//     return autoreleasedIfInitialised(new (std::nothrow) Thing(), [](Thing& t) { return t.init(); });
//   }
// The caller then adds the object to a parent or retains it before the frame ends.
namespace engine {

class RefCounted {
 public:
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

  void retain();
  // Deletes the object when the count reaches zero.
  void release();
  // Hands one reference to the current auto-release pool, which releases it when drained
  // (at the end of the frame). Returns this for chaining.
  RefCounted* autorelease();
  // Keeps the object allocated until the frame ends, whatever a callback run meanwhile releases
  // (a retain that the auto-release pool gives back).
  void keepUntilFrameEnds();

  int referenceCount() const { return referenceCount_; }

 protected:
  RefCounted() = default;
  virtual ~RefCounted();

 private:
  int referenceCount_ = 1;
};

// Finishes a creation: `object` comes straight from new (std::nothrow). When it was allocated and
// `init(*object)` succeeds it is returned autoreleased; otherwise it is destroyed and null comes
// back, so a half-initialised object never escapes.
template <class T, class Init>
T* autoreleasedIfInitialised(T* object, Init&& init) {
  if (object != nullptr && init(*object)) {
    object->autorelease();
    return object;
  }
  // Released rather than deleted: destructors of reference-counted kinds are not public, and the
  // creator's reference is the only one, so this destroys it.
  if (object != nullptr) static_cast<RefCounted*>(object)->release();
  return nullptr;
}

// The same for a kind whose constructor is its whole initialisation.
template <class T>
T* autoreleasedIfInitialised(T* object) {
  return autoreleasedIfInitialised(object, [](T&) { return true; });
}

}  // namespace engine
