#pragma once
// Shared by the benchmark programs; include it from exactly one file of a program, since it
// replaces the global allocation functions to count every heap allocation of the process.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace bench {
inline std::atomic<uint64_t> allocations{0};
// Out of line, so the compiler does not pair the replaced operator new with free() itself.
[[gnu::noinline]] inline void Release(void* p) noexcept { std::free(p); }

}  // namespace bench

void* operator new(size_t size) {
  bench::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, std::align_val_t align) {
  bench::allocations.fetch_add(1, std::memory_order_relaxed);
  const size_t a = std::max(size_t(align), sizeof(void*));
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* p) noexcept { bench::Release(p); }
void operator delete[](void* p) noexcept { bench::Release(p); }
void operator delete(void* p, size_t) noexcept { bench::Release(p); }
void operator delete[](void* p, size_t) noexcept { bench::Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { bench::Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { bench::Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { bench::Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { bench::Release(p); }
