#pragma once
#include <SDL.h>

#include <memory>

namespace engine {

class Mixer;

// The sound card, fed by a mixer from SDL's audio thread. Opening fails softly: with no
// device (CI, a server) Open logs one line and returns null, and the game runs silent.
class SdlAudioDevice {
public:
  static std::unique_ptr<SdlAudioDevice> Open(Mixer& mixer, int preferredRate = 48000);
  ~SdlAudioDevice();
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

  int rate() const { return _rate; }

private:
  SdlAudioDevice() = default;
  static void Callback(void* self, Uint8* stream, int bytes);

  Mixer* _mixer = nullptr;
  SDL_AudioDeviceID _device = 0;
  int _rate = 0;
};

}  // namespace engine
