#pragma once
// The largest single allocation made while a probe lives, through operator new (every C++
// container) or SDL's allocator (the sound decoder): what shows that an oversized file was
// refused before a buffer its size was made. One probe at a time, main thread.
#include <cstddef>

class LargestAllocation {
 public:
  LargestAllocation();
  ~LargestAllocation();
  LargestAllocation(const LargestAllocation&) = delete;
  LargestAllocation& operator=(const LargestAllocation&) = delete;

  size_t bytes() const;
};
