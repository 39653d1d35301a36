/*
 * Keeps the largest single request made through operator new or SDL's allocator while a probe
 * lives. The replaced operators and the SDL wrappers pass each size to note(), which raises the
 * shared maximum only while `watching` is set. The operators serve the whole program, probe or
 * not, so they must work with watching off too.
 */
#include "AllocationProbe.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> watching{false};
std::atomic<size_t> largest{0};

void note(size_t size) {
  if (!watching.load(std::memory_order_relaxed)) return;
  size_t seen = largest.load(std::memory_order_relaxed);
  // A failed exchange reloads `seen`, so the loop ends once another thread has stored something as
  // large: if 300 gets in before 200, the 200 sees 300 and gives up.
  while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

void* allocate(size_t size) {
  note(size);
  // malloc(0) may return null, which would pass for exhausted memory, so an empty request takes
  // one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* allocateAligned(size_t size, std::align_val_t alignment) {
  note(size);
  const size_t align = static_cast<size_t>(alignment);
  // The size is rounded up to a multiple of the alignment, as C11 asks: 100 bytes at 64 become
  // 128. The probe has noted the 100.
  if (void* p = std::aligned_alloc(align, (size + align - 1) / align * align)) return p;
  throw std::bad_alloc();
}

// SDL's own functions, wrapped rather than replaced, so memory from before the probe is freed
// by the allocator that made it.
SDL_malloc_func sdlMalloc;
SDL_calloc_func sdlCalloc;
SDL_realloc_func sdlRealloc;
SDL_free_func sdlFree;

void* SDLCALL watchedMalloc(size_t size) {
  note(size);
  return sdlMalloc(size);
}
void* SDLCALL watchedCalloc(size_t count, size_t size) {
  note(count * size);
  return sdlCalloc(count, size);
}
void* SDLCALL watchedRealloc(void* p, size_t size) {
  note(size);
  return sdlRealloc(p, size);
}

}  // namespace

LargestAllocation::LargestAllocation() {
  // The wrappers call through these pointers, so they are filled before the wrappers go in. Free
  // carries no size and stays unwrapped.
  SDL_GetMemoryFunctions(&sdlMalloc, &sdlCalloc, &sdlRealloc, &sdlFree);
  SDL_SetMemoryFunctions(watchedMalloc, watchedCalloc, watchedRealloc, sdlFree);
  largest = 0;
  watching = true;
}

LargestAllocation::~LargestAllocation() {
  watching = false;
  SDL_SetMemoryFunctions(sdlMalloc, sdlCalloc, sdlRealloc, sdlFree);
}

size_t LargestAllocation::bytes() const { return largest.load(); }

// The program's operator new, so that allocations made inside the engine's library are seen too.
void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  // The exception must be turned into null here: leaving a noexcept function, it would end the
  // program.
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
// malloc and aligned_alloc blocks both go back through free, so the forms of delete need no
// distinction.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
