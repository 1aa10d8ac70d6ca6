// A saved session restored into the real game: any SessionData.json is read at the start, put
// on the board and played for a few frames.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "analytics/Analytics.h"
#include "engine/scene/Engine.h"
#include "engine/storage/Files.h"
#include "engine/storage/Preferences.h"
#include "board/BallController.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/GameController.h"
#include "game/GameSaveManager.h"
#include "scene/SceneFile.h"
#include "scene/SceneBuilder.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

const std::filesystem::path& DataDir() {
  static const std::filesystem::path dir = FuzzDataDir("restore");
  return dir;
}

const nlohmann::json& Scene() {
  static const nlohmann::json scene =
      SceneFile::Load(std::filesystem::path(ORBVANE_SOURCE_DIR) / "assets" / "scene.json")
          .value_or(nlohmann::json::object());
  return scene;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ClearAllButPreferences(DataDir());
  if (!engine::Files::WriteFileAtomic(DataDir() / GameSaveManager::saveFileName,
                                      std::string_view(reinterpret_cast<const char*>(data), size)))
    return 0;
  Marrowby::Analytics::Analytics::ResetForTests();
  {
    engine::EngineOptions options;
    options.dataDir = DataDir();
    options.logToFile = false;
    engine::Engine engine(std::move(options));
    engine.prefs().DeleteAll();
    engine.prefs().SetInt("theme", int(size % size_t(kThemeCount)));
    engine.prefs().SetInt("IntroTutorialPassed", 1);
    engine.prefs().SetInt("PowerupTutorialPassed", 1);
    engine.BeginLoad();
    FUZZ_CHECK(SceneBuilder::Build(engine, Scene()));
    engine.EndLoad();
    for (int i = 0; i < 6; ++i) engine.Frame(1.0 / 60.0);
    const GameController& game = *GameController::instance;
    FUZZ_CHECK(game.currentScore >= 0);
    FUZZ_CHECK(int(game.shootableBalls.size()) <= game.maxBallCount);
    for (const BallController* b : game.activeBalls) {
      const engine::Vec3 p = b->gameObject().transform().position();
      FUZZ_CHECK(p.x >= game.boardMin.x - 0.6f && p.x <= game.boardMax.x + 0.6f);
      FUZZ_CHECK(p.y >= game.boardMin.y - 0.6f && p.y <= game.boardMax.y + 0.6f);
    }
  }
  Marrowby::Analytics::Analytics::ResetForTests();
  return 0;
}
