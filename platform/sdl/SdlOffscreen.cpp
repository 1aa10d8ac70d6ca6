// Offscreen targets on SDL's software renderer: the same for every backend that draws with SDL
// (the desktop's and the browser's), so it stands apart from the backends' CreatePlatform.
#include "engine/platform/Graphics.h"
#include "platform/sdl/SdlGraphics.h"
#include "platform/sdl/SdlText.h"

namespace engine {

Offscreen CreateOffscreen(int width, int height) {
  Offscreen target;
  std::unique_ptr<SdlGraphics> graphics = SdlGraphics::CreateOffscreen(width, height);
  if (!graphics) return target;
  target.fonts = std::make_unique<SdlText>(*graphics);
  target.graphics = std::move(graphics);
  return target;
}

}  // namespace engine
