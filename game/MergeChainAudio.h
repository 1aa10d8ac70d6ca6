#pragma once
#include "engine/audio/AudioSource.h"

namespace engine {
class Engine;
class Mixer;
}  // namespace engine

// Sits between the game's audio sources and the mixer and makes merge sounds climb while a
// chain of merges goes on: each merge within the combo time of the one before plays a whole
// tone higher than the last, up to an octave and more; a pause starts again at the bottom.
class MergeChainAudio : public engine::AudioBackend {
public:
  MergeChainAudio(engine::Mixer& mixer, engine::Engine& engine);

  // The pitch factor of the n-th merge of a chain (n from 1).
  static float PitchFor(int chain);
  int chain() const { return _chain; }

  void Play(engine::AudioSource& source) override;
  void PlayOneShot(engine::AudioSource& source, const std::shared_ptr<engine::AudioClip>& clip, float volume) override;
  void Stop(engine::AudioSource& source) override;
  void SetVolume(engine::AudioSource& source, float volume) override;
  void SetPitch(engine::AudioSource& source, float pitch) override;
  void SetLoop(engine::AudioSource& source, bool loop) override;
  void Release(engine::AudioSource& source) override;

private:
  engine::Mixer& _mixer;
  engine::Engine& _engine;
  double _lastMerge = -1e9;
  int _chain = 0;
};
