// The scene file (scene.json): any text is read, built into the game's objects and played for
// a few frames; the maker gets log lines, never an abort.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "analytics/Analytics.h"
#include "engine/scene/Engine.h"
#include "engine/base/Json.h"
#include "engine/storage/Preferences.h"
#include "scene/SceneBuilder.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

const std::filesystem::path& DataDir() {
  static const std::filesystem::path dir = FuzzDataDir("scene");
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto scene = engine::ParseJson(text, "Scene");
  if (!scene) return 0;
  ClearAllButPreferences(DataDir());
  Marrowby::Analytics::Analytics::ResetForTests();
  {
    engine::EngineOptions options;
    options.dataDir = DataDir();
    options.logToFile = false;
    engine::Engine engine(std::move(options));
    // Every input starts from a store with a theme and both tutorials passed, so it plays.
    engine.prefs().DeleteAll();
    engine.prefs().SetInt("theme", int(size % 4));
    engine.prefs().SetInt("IntroTutorialPassed", 1);
    engine.prefs().SetInt("PowerupTutorialPassed", 1);
    engine.BeginLoad();
    const bool built = SceneBuilder::Build(engine, *scene);
    engine.EndLoad();
    if (built)
      for (int i = 0; i < 3; ++i) engine.Frame(1.0 / 60.0);
  }
  Marrowby::Analytics::Analytics::ResetForTests();
  return 0;
}
