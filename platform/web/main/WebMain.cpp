// The game in the browser: the desktop application's start-up on the browser's platform
// (platform/web). The page's address stands in for the command line: its "link" member is the
// deep link a desktop would be opened with.
#include <emscripten.h>

#include <exception>
#include <memory>
#include <string>

#include "app/App.h"
#include "core/GameTypes.h"
#include "engine/base/Log.h"
#include "platform/web/WebPlatform.h"
#include "game/GameController.h"

// The active theme's name, so the page's own panels (TabLock.js) wear the game's colours.
extern "C" EMSCRIPTEN_KEEPALIVE const char* orbvane_theme() {
  static std::string text;
  text = GameController::instance ? std::string(ThemeName(GameController::instance->activeTheme())) : "";
  return text.c_str();
}

#ifdef ORBVANE_WEB_TEST_HOOKS
#include "analytics/Analytics.h"
#include "engine/base/Json.h"
#include "tools/StateDump.h"

// Test builds only: the game's state as JSON, for a test driving the page:
// UTF8ToString(Module._orbvane_state()).
extern "C" EMSCRIPTEN_KEEPALIVE const char* orbvane_state() {
  static std::string text;
  text = GameController::instance ? StateDump::DescribeState(*GameController::instance).dump() : "{}";
  return text.c_str();
}

// Test builds only: every record this tab holds and has not seen confirmed (in flight first),
// as a JSON array of the record texts.
extern "C" EMSCRIPTEN_KEEPALIVE const char* orbvane_pending_records() {
  using Marrowby::Analytics::Analytics;
  static std::string text;
  nlohmann::json all = nlohmann::json::array();
  for (const std::string& r : Analytics::copyOfEvents) all.push_back(r);
  for (const std::string& r : Analytics::eventLog) all.push_back(r);
  text = all.dump();
  return text.c_str();
}
#endif

int main() {
  AppOptions options;
  options.dataDir = engine::WebPlatform::kDataDir;
  options.assetsDir = "/assets";
  options.deepLink = engine::WebPlatform::PageLink();
#ifdef ORBVANE_WEB_TEST_HOOKS
  // Test builds take the command line's --set from the address ("?set=analytics.host=..."),
  // so a test can point the game at its own collector. A shipped page never lets a link
  // change where the game sends its data.
  options.overrides = engine::WebPlatform::PageQueryValues("set");
#endif
  // The application lives as long as the page: the browser's frame callback runs it after
  // main has returned.
  static std::unique_ptr<App> app = std::make_unique<App>(std::move(options));
  try {
    return app->Run();
  } catch (const std::exception& e) {
    // Nothing above catches it on a desktop either; here it would only show as a bare number.
    engine::Log::Error(std::string("The game stopped at start-up: ") + e.what());
    return 1;
  }
}
