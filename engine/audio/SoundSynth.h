#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace engine {

// Builds short sound effects from tones and noise, so the game ships no sound files. Every
// call adds into a buffer of mono samples; times and lengths are in seconds.
class SoundSynth {
public:
  enum class Wave { Sine, Triangle, Square, Saw };

  struct Envelope {
    float attack = 0.005f;  // rise to full
    float decay = 0.2f;     // time constant of the exponential fall after the attack
    float release = 0.02f;  // fade to zero at the end of the duration
  };

  explicit SoundSynth(int sampleRate = 48000, uint32_t seed = 1);

  int sampleRate() const { return _rate; }
  std::vector<float> Silence(float seconds) const;

  // A tone whose frequency glides exponentially from f0 to f1 over its duration.
  void Tone(std::vector<float>& out, float start, float duration, float f0, float f1, float amplitude, Wave wave,
            Envelope env) const;
  // A bell: a tone plus inharmonic partials that die away faster.
  void Bell(std::vector<float>& out, float start, float duration, float frequency, float amplitude) const;
  // Noise through a one-pole low-pass whose cutoff glides from c0 to c1 Hz.
  void Noise(std::vector<float>& out, float start, float duration, float c0, float c1, float amplitude, Envelope env);
  // Scales the whole buffer so its loudest sample is `peak`.
  static void Normalise(std::vector<float>& out, float peak);

  std::shared_ptr<AudioClip> Clip(std::string name, std::vector<float> samples) const;

private:
  size_t Index(float seconds) const;
  float Gain(float t, float duration, const Envelope& env) const;

  int _rate;
  uint32_t _noise;
};

}  // namespace engine
