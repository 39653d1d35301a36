#pragma once
// Shared ownership for the scene graph and the game's own objects: an intrusive reference
// count that starts at 1 for the creator, plus the auto-release pool that gives up the creator's
// reference at the end of the frame. Everything else in the engine uses plain RAII.
// Main thread only.
//
// The creation shape the game uses:
//   static Thing* create() {
//     auto* thing = new (std::nothrow) Thing();
//     if (thing && thing->init()) { thing->autorelease(); return thing; }
//     delete thing;
//     return nullptr;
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

  int referenceCount() const { return referenceCount_; }

 protected:
  RefCounted() = default;
  virtual ~RefCounted();

 private:
  int referenceCount_ = 1;
};

}  // namespace engine
