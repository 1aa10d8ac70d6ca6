// The browser backend as the one the engine's contract is made with: the SDL backend's window,
// drawing, input and sound inside the browser's loop, lifecycle and storage.
#include "engine/platform/Platform.h"
#include "platform/sdl/SdlPlatform.h"
#include "platform/web/WebPlatform.h"

namespace engine {

std::unique_ptr<Platform> CreatePlatform() { return std::make_unique<WebPlatform>(std::make_unique<SdlPlatform>()); }

}  // namespace engine
