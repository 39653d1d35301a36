#pragma once
// One retained reference to a reference-counted object, held for as long as the handle holds
// it: the handle retains what it is given and releases it when it lets go (reset, reassignment,
// destruction). RefVector does the same for arrays. T derives from RefCounted. A class may hold
// a Ref<T> to a T it only declares as long as its destructor and the constructors in use are
// compiled where T is complete (defined in its source file, or used only there). Main thread only.
//
//   Ref<Texture> texture_;       // a member kept across frames
//   texture_ = newTexture;       // retains the new one, then releases the old one
//   Ref<Node> keep(this);        // keeps this node alive until the end of the scope
#include <cstddef>
#include <utility>

namespace engine {

template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  // Implicit, like the plain pointers it replaces: it retains `object`.
  Ref(T* object) : object_(object) {
    if (object_) object_->retain();
  }
  Ref(const Ref& other) : Ref(other.object_) {}
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  template <typename U>
  Ref(const Ref<U>& other) : Ref(other.get()) {}
  ~Ref() { reset(); }
  // Takes over a reference the caller already owns, without retaining.
  static Ref adopt(T* object) {
    Ref ref;
    ref.object_ = object;
    return ref;
  }

  Ref& operator=(const Ref& other) {
    reset(other.object_);
    return *this;
  }
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(object_, std::exchange(other.object_, nullptr));
      if (old) old->release();
    }
    return *this;
  }
  Ref& operator=(T* object) {
    reset(object);
    return *this;
  }

  // Holds `object` instead. The new one is retained before the old one is released, and the
  // handle already holds the new one while the old one's destructor runs, so assigning an
  // object to itself, or to a handle that the old object's destructor reads, is safe.
  void reset(T* object = nullptr) {
    if (object) object->retain();
    T* old = std::exchange(object_, object);
    if (old) old->release();
  }
  // Lets go of the object without releasing it: the caller takes over the reference.
  [[nodiscard]] T* take() { return std::exchange(object_, nullptr); }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

  friend bool operator==(const Ref& a, const Ref& b) { return a.object_ == b.object_; }
  friend bool operator==(const Ref& a, const T* b) { return a.object_ == b; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.object_ == nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace engine
