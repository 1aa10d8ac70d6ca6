#include "app/App.h"
#include "engine/platform/Graphics.h"
#include "engine/platform/Platform.h"
#include "platform/headless/HeadlessPlatform.h"

int main(int argc, char** argv) {
  AppOptions options;
  if (auto code = ParseCommandLine(argc, argv, options)) return *code;
  // The program picks the backend: a headless run needs no machine (its screenshots and any
  // drawing are SDL's offscreen targets); a window is the linked backend's.
  std::unique_ptr<engine::Platform> platform =
      options.headless ? std::make_unique<engine::HeadlessPlatform>(engine::CreateOffscreen) : engine::CreatePlatform();
  App app(std::move(options));
  return app.Run(std::move(platform));
}
