#pragma once
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/base/Log.h"
#include "engine/storage/Preferences.h"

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

// A data directory of the target's own, made once per run.
inline std::filesystem::path FuzzDataDir(const std::string& name) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("orbvane-fuzz-" + name + "-XXXXXX")).string();
  return std::filesystem::path(::mkdtemp(pattern.data()) ? pattern : "orbvane-fuzz-" + name);
}

// Files the last input's game wrote (event log, saved session) would pile up; the store stays.
inline void ClearAllButPreferences(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().filename().string().rfind(engine::Preferences::kFileName, 0) != 0)
      std::filesystem::remove_all(entry.path(), ec);
}
