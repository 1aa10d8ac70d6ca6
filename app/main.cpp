#include "app/App.h"
#include "engine/platform/Graphics.h"
#include "platform/headless/HeadlessPlatform.h"

int main(int argc, char** argv) {
  AppOptions options;
  if (auto code = ParseCommandLine(argc, argv, options)) return *code;
  // The program picks the backend: a headless run needs no machine (its screenshots and any
  // drawing are SDL's offscreen targets); a window is the linked backend's.
  const bool headless = options.headless;
  App app(std::move(options));
  return headless ? app.Run(std::make_unique<engine::HeadlessPlatform>(engine::CreateOffscreen)) : app.Run();
}
