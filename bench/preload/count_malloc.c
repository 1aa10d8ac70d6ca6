// Counts every heap allocation of a process, whatever library makes it (SDL, the C++ runtime,
// fonts, image decoding, the game): load it with LD_PRELOAD and read `orbvane_malloc_calls`
// (found with dlsym) before and after the work measured. Allocations go on to glibc's own.
// Setting `orbvane_malloc_trace` to 1 writes each allocation's call stack to standard error,
// to find where a frame allocates.
#include <errno.h>
#include <execinfo.h>
#include <stdatomic.h>
#include <stddef.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* p, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void* __libc_valloc(size_t size);
extern void* __libc_pvalloc(size_t size);
extern void __libc_free(void* p);

_Atomic unsigned long long orbvane_malloc_calls = 0;

int orbvane_malloc_trace = 0;
static _Thread_local int tracing = 0;

static void Count(void) {
  atomic_fetch_add_explicit(&orbvane_malloc_calls, 1, memory_order_relaxed);
  if (orbvane_malloc_trace && !tracing) {
    tracing = 1;  // backtrace may allocate the first time
    void* frames[12];
    const int n = backtrace(frames, 12);
    backtrace_symbols_fd(frames, n, 2);
    static const char kEnd[] = "--\n";
    (void)!write(2, kEnd, sizeof kEnd - 1);
    tracing = 0;
  }
}

void* malloc(size_t size) {
  Count();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  Count();
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  Count();
  return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  Count();
  void* p = __libc_memalign(alignment, size);
  if (!p && size) return ENOMEM;
  *out = p;
  return 0;
}
void* valloc(size_t size) {
  Count();
  return __libc_valloc(size);
}
void* pvalloc(size_t size) {
  Count();
  return __libc_pvalloc(size);
}
void free(void* p) { __libc_free(p); }
