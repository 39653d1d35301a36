#pragma once
// An ordered array that retains what it holds: the engine's array of retained objects.
// Adding retains, removing and destruction release. T derives from RefCounted. Main thread only.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace engine {

template <typename T>
class RefVector {
 public:
  RefVector() = default;
  // Retains each of `items`, in order; nulls are left out.
  explicit RefVector(const std::vector<T*>& items) {
    for (T* item : items) pushBack(item);
  }
  ~RefVector() { clear(); }
  RefVector(const RefVector& other) : items_(other.items_) {
    for (T* item : items_) item->retain();
  }
  RefVector(RefVector&& other) noexcept : items_(std::move(other.items_)) { other.items_.clear(); }
  RefVector& operator=(const RefVector& other) {
    if (this != &other) {
      RefVector copy(other);
      items_.swap(copy.items_);
    }
    return *this;
  }
  RefVector& operator=(RefVector&& other) noexcept {
    if (this != &other) {
      RefVector old(std::move(*this));
      items_.swap(other.items_);
    }
    return *this;
  }

  // Null is refused (nothing is added).
  void pushBack(T* item) {
    if (!item) return;
    item->retain();
    items_.push_back(item);
  }
  // Inserts before the item at `index` (size() appends); null is refused.
  void insert(size_t index, T* item) {
    if (!item) return;
    item->retain();
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), item);
  }
  // Reorders the items by `less`, keeping equal ones in the order they were in.
  template <typename Less>
  void stableSort(Less less) {
    std::stable_sort(items_.begin(), items_.end(), less);
  }
  // Removes the first occurrence, if any.
  void erase(T* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    item->release();
  }
  void clear() {
    // Detach first: a destructor run by release() may look at this array.
    std::vector<T*> old;
    old.swap(items_);
    for (T* item : old) item->release();
  }

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  T* at(size_t index) const { return items_.at(index); }
  T* operator[](size_t index) const { return items_[index]; }
  T* front() const { return items_.front(); }
  T* back() const { return items_.back(); }
  bool contains(const T* item) const { return std::find(items_.begin(), items_.end(), item) != items_.end(); }

  // The plain pointers, in order; the array still holds them. Valid until the array changes.
  const std::vector<T*>& items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<T*> items_;
};

}  // namespace engine
