// The SDL backend as the one the engine's contract is made with: another backend (a browser's)
// brings its own file in place of this one. Offscreen targets: SdlOffscreen.cpp.
#include "engine/platform/Platform.h"
#include "platform/sdl/SdlPlatform.h"

namespace engine {

std::unique_ptr<Platform> CreatePlatform() { return std::make_unique<SdlPlatform>(); }

}  // namespace engine
