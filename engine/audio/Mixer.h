#pragma once
#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"

namespace engine {

// Our own mixer behind the engine's audio sources: each source's clip and its one-shots are
// voices, resampled for pitch (linear interpolation; negative pitch plays backwards) and
// summed into interleaved stereo floats. The audio device calls Mix from its thread; sources
// change voices from the main thread, so both sides take one short lock. The voice table is
// fixed, so mixing never allocates.
class Mixer : public AudioBackend {
public:
  static constexpr int kMaxVoices = 48;
  static constexpr int kChannels = 2;

  explicit Mixer(int outputRate = 48000);
  ~Mixer() override;

  int outputRate() const { return _outputRate; }
  // The device's rate, once it is known.
  void SetOutputRate(int rate);
  // The mix never goes past this (about -1 dBFS): a pile-up of sounds is turned down by the
  // limiter instead of clipping at full scale.
  static constexpr float kCeiling = 0.89f;
  // Seconds the limiter takes to give back most of what it took after a peak.
  static constexpr float kLimiterRelease = 0.08f;

  // Overall gain after the sum (before the limiter).
  void SetMasterVolume(float volume);

  // Fills frames x kChannels floats; silence where nothing plays.
  void Mix(float* out, int frames);
  // Voices sounding now (tests, the frame-rate overlay).
  int activeVoices() const;

  void Play(AudioSource& source) override;
  // Play, with the source's pitch multiplied by pitchScale for this sound.
  void PlayScaled(AudioSource& source, float pitchScale);
  void PlayOneShot(AudioSource& source, const std::shared_ptr<AudioClip>& clip, float volume) override;
  void Stop(AudioSource& source) override;
  void SetVolume(AudioSource& source, float volume) override;
  void SetPitch(AudioSource& source, float pitch) override;
  void SetLoop(AudioSource& source, bool loop) override;
  void Release(AudioSource& source) override;

private:
  struct Voice {
    const AudioSource* source = nullptr;
    std::shared_ptr<AudioClip> clip;
    double position = 0.0;  // in clip samples
    float pitch = 1.0f;
    float pitchScale = 1.0f;
    float volume = 1.0f;
    bool loop = false;
    bool oneShot = false;
    bool active = false;
  };
  // Caller holds the lock.
  Voice* MainVoice(const AudioSource& source);
  Voice& FreeVoice();
  // Master gain and the limiter over the summed frames; caller holds the lock.
  void Limit(float* out, int frames);
  void Start(Voice& v, const AudioSource& source, std::shared_ptr<AudioClip> clip, float volume, bool oneShot,
             float pitchScale = 1.0f);

  int _outputRate;
  float _master = 0.8f;
  // The limiter's gain now: cut at once to hold a peak at the ceiling, released smoothly.
  float _limiterGain = 1.0f;
  mutable std::mutex _mutex;
  std::array<Voice, kMaxVoices> _voices;
  bool _warnedFull = false;
};

}  // namespace engine
