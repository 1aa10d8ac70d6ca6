/*
 * Opens SDL's default audio output and lets SDL pull sound from the mixer. Open starts the audio
 * subsystem, opens the device and gives the mixer the rate obtained; from then on Callback fills
 * each buffer until the destructor closes the device.
 */
#include "platform/sdl/SdlAudioDevice.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/audio/Mixer.h"

namespace engine {

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::Open(Mixer& mixer, int preferredRate) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Warning(std::string("Audio: no sound device (") + SDL_GetError() + "); the game runs silent");
    return nullptr;
  }
  std::unique_ptr<SdlAudioDevice> d(new SdlAudioDevice());
  d->_mixer = &mixer;
  SDL_AudioSpec want{};
  want.freq = preferredRate;
  want.format = AUDIO_F32SYS;
  want.channels = Mixer::kChannels;
  want.samples = 512;
  want.callback = &SdlAudioDevice::Callback;
  want.userdata = d.get();
  SDL_AudioSpec have{};
  // Only the rate may differ from the request; SDL converts other differences, so Callback can
  // count on float samples in Mixer::kChannels channels.
  d->_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (d->_device == 0) {
    Log::Warning(std::string("Audio: no sound device (") + SDL_GetError() + "); the game runs silent");
    // The destructor skips its own quit while _device is 0, so this one balances the init.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  d->_rate = have.freq;
  mixer.SetOutputRate(have.freq);
  Log::Info("Audio: " + std::string(SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?") + " at " +
            std::to_string(have.freq) + " Hz");
  // SDL opens devices paused, so no callback runs before the mixer has its rate.
  SDL_PauseAudioDevice(d->_device, 0);
  return d;
}

SdlAudioDevice::~SdlAudioDevice() {
  if (_device) {
    SDL_CloseAudioDevice(_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void SdlAudioDevice::Callback(void* self, Uint8* stream, int bytes) {
  auto* d = static_cast<SdlAudioDevice*>(self);
  d->_mixer->Mix(reinterpret_cast<float*>(stream), bytes / int(sizeof(float) * Mixer::kChannels));
}

}  // namespace engine
