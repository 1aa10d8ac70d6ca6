#pragma once
// The coroutine library under its standard names. gcc 12 ships <coroutine>; the libc++ of the
// browser toolchain (clang 14) has only <experimental/coroutine>, the same machinery under
// std::experimental. Naming its types in std lets the engine spell std::coroutine_handle
// everywhere. The traits stay where they are: clang rejects a std::coroutine_traits beside
// the experimental one, and warns at each coroutine that the experimental traits end with
// LLVM 15, which says nothing for a pinned toolchain, so that warning is off from here on.
#if __has_include(<coroutine>)
#include <coroutine>
#elif __has_include(<experimental/coroutine>)
#include <experimental/coroutine>
#pragma clang diagnostic ignored "-Wdeprecated-experimental-coroutine"
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::noop_coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#else
#error "no coroutine library: C++20 coroutines are required"
#endif
