#include "engine/audio/AudioClip.h"

#include <cmath>
#include <string>
#include <utility>

#include "engine/base/Log.h"

namespace engine {

AudioClip::AudioClip(std::string name, float lengthSeconds) : _name(std::move(name)) {
  if (!std::isfinite(lengthSeconds) || lengthSeconds < 0.0f) {
    Log::Warning("AudioClip \"" + _name + "\": length " + std::to_string(lengthSeconds) + " s taken as 0");
    return;
  }
  _length = lengthSeconds;
}

AudioClip::AudioClip(std::string name, std::vector<float> samples, int sampleRate) : _name(std::move(name)) {
  if (sampleRate <= 0) {
    Log::Warning("AudioClip \"" + _name + "\": sample rate " + std::to_string(sampleRate) +
                 " is not usable; the clip is silent and 0 s long");
    return;
  }
  _samples = std::move(samples);
  _sampleRate = sampleRate;
  _length = float(double(_samples.size()) / double(sampleRate));
}

}  // namespace engine
