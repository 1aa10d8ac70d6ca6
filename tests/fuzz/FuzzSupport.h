#pragma once
#include <cstdio>
#include <cstdlib>

#include "engine/Log.h"

// What a fuzz target checks beyond "no crash": a broken promise stops the run like a crash.
#define FUZZ_CHECK(condition)                                                       \
  do {                                                                              \
    if (!(condition)) {                                                             \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// Log lines are what the game does with bad input; writing them out would only slow the run.
inline void QuietLog() { engine::Log::SetStderr(false); }
