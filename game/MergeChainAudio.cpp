/*
 * Forwards every audio call to the mixer, but gives a source whose clip name starts with "merge" a
 * pitch set by its place in the chain. Play alone moves the chain: it compares the time with the
 * last merge sound, counts up or goes back to 1, and passes PitchFor's factor on.
 */
#include "game/MergeChainAudio.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Engine.h"
#include "engine/audio/Mixer.h"
#include "game/GameController.h"

MergeChainAudio::MergeChainAudio(engine::Mixer& mixer, engine::Engine& engine) : _mixer(mixer), _engine(engine) {}

// Two semitones a step, held at seven steps: chain 1 gives 1.0, chain 4 about 1.41, chain 8 and
// beyond about 2.24.
float MergeChainAudio::PitchFor(int chain) { return std::pow(2.0f, float(std::clamp(chain - 1, 0, 7)) * 2.0f / 12.0f); }

void MergeChainAudio::Play(engine::AudioSource& source) {
  const auto& clip = source.clip();
  if (!clip || clip->name().rfind("merge", 0) != 0) {
    _mixer.Play(source);
    return;
  }
  // The same real-time window the game uses for its combos.
  const double now = _engine.time().realtimeAsDouble();
  const double window = GameController::instance ? double(GameController::instance->comboTimeThreshold) : 1.5;
  // The far-past starting value of _lastMerge makes the first merge begin at 1.
  _chain = now - _lastMerge <= window ? _chain + 1 : 1;
  _lastMerge = now;
  _mixer.PlayScaled(source, PitchFor(_chain));
}

void MergeChainAudio::PlayOneShot(engine::AudioSource& source, const std::shared_ptr<engine::AudioClip>& clip,
                                  float volume) {
  _mixer.PlayOneShot(source, clip, volume);
}
void MergeChainAudio::Stop(engine::AudioSource& source) { _mixer.Stop(source); }
void MergeChainAudio::SetVolume(engine::AudioSource& source, float volume) { _mixer.SetVolume(source, volume); }
void MergeChainAudio::SetPitch(engine::AudioSource& source, float pitch) { _mixer.SetPitch(source, pitch); }
void MergeChainAudio::SetLoop(engine::AudioSource& source, bool loop) { _mixer.SetLoop(source, loop); }
void MergeChainAudio::Release(engine::AudioSource& source) { _mixer.Release(source); }
