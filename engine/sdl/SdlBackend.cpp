// The SDL backend as the one the engine's contract is made with: another backend (a browser's)
// brings its own file in place of this one.
#include "engine/Graphics.h"
#include "engine/Platform.h"
#include "engine/sdl/SdlGraphics.h"
#include "engine/sdl/SdlPlatform.h"
#include "engine/sdl/SdlText.h"

namespace engine {

std::unique_ptr<Platform> CreatePlatform() { return std::make_unique<SdlPlatform>(); }

Offscreen CreateOffscreen(int width, int height) {
  Offscreen target;
  std::unique_ptr<SdlGraphics> graphics = SdlGraphics::CreateOffscreen(width, height);
  if (!graphics) return target;
  target.fonts = std::make_unique<SdlText>(*graphics);
  target.graphics = std::move(graphics);
  return target;
}

}  // namespace engine
