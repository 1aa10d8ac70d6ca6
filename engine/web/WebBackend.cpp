// The browser backend as the one the engine's contract is made with: the SDL backend's window,
// drawing, input and sound inside the browser's loop, lifecycle and storage.
#include "engine/Graphics.h"
#include "engine/Platform.h"
#include "engine/sdl/SdlGraphics.h"
#include "engine/sdl/SdlPlatform.h"
#include "engine/sdl/SdlText.h"
#include "engine/web/WebPlatform.h"

namespace engine {

std::unique_ptr<Platform> CreatePlatform() { return std::make_unique<WebPlatform>(std::make_unique<SdlPlatform>()); }

Offscreen CreateOffscreen(int width, int height) {
  Offscreen target;
  std::unique_ptr<SdlGraphics> graphics = SdlGraphics::CreateOffscreen(width, height);
  if (!graphics) return target;
  target.fonts = std::make_unique<SdlText>(*graphics);
  target.graphics = std::move(graphics);
  return target;
}

}  // namespace engine
