#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/scene/GameObject.h"
#include "engine/base/Log.h"

namespace engine {

Mixer::Mixer(int outputRate) : _outputRate(outputRate > 0 ? outputRate : 48000) {}

Mixer::~Mixer() = default;

void Mixer::SetOutputRate(int rate) {
  std::lock_guard lock(_mutex);
  if (rate > 0) _outputRate = rate;
}

void Mixer::SetMasterVolume(float volume) {
  std::lock_guard lock(_mutex);
  _master = std::isfinite(volume) ? std::clamp(volume, 0.0f, 2.0f) : _master;
}

int Mixer::activeVoices() const {
  std::lock_guard lock(_mutex);
  return int(std::count_if(_voices.begin(), _voices.end(), [](const Voice& v) { return v.active; }));
}

Mixer::Voice* Mixer::MainVoice(const AudioSource& source) {
  for (Voice& v : _voices)
    if (v.active && v.source == &source && !v.oneShot) return &v;
  return nullptr;
}

Mixer::Voice& Mixer::FreeVoice() {
  for (Voice& v : _voices)
    if (!v.active) return v;
  // Every voice sounds: the one-shot nearest its end gives way, as sources do.
  if (!_warnedFull) {
    Log::Warning("Audio: all " + std::to_string(kMaxVoices) + " voices busy; the one nearest its end is cut");
    _warnedFull = true;
  }
  Voice* best = &_voices[0];
  double bestLeft = 1e30;
  for (Voice& v : _voices) {
    const double n = double(v.clip->samples().size());
    const double left = v.pitch >= 0.0f ? n - v.position : v.position;
    if (!v.loop && left < bestLeft) {
      bestLeft = left;
      best = &v;
    }
  }
  return *best;
}

void Mixer::Start(Voice& v, const AudioSource& source, std::shared_ptr<AudioClip> clip, float volume,
                     bool oneShot, float pitchScale) {
  v.source = &source;
  v.clip = std::move(clip);
  v.pitchScale = std::isfinite(pitchScale) ? pitchScale : 1.0f;
  v.pitch = source.pitch() * v.pitchScale;
  v.volume = volume;
  v.loop = oneShot ? false : source.loop();
  v.oneShot = oneShot;
  const double n = double(v.clip->samples().size());
  v.position = v.pitch < 0.0f ? n - 1.0 : 0.0;
  v.active = true;
}

void Mixer::Play(AudioSource& source) { PlayScaled(source, 1.0f); }

void Mixer::PlayScaled(AudioSource& source, float pitchScale) {
  const std::shared_ptr<AudioClip>& clip = source.clip();
  // Clips without samples (made for headless runs) have nothing to mix.
  if (!clip || clip->samples().empty()) return;
  std::lock_guard lock(_mutex);
  Voice* v = MainVoice(source);
  Start(v ? *v : FreeVoice(), source, clip, source.volume(), false, pitchScale);
}

void Mixer::PlayOneShot(AudioSource& source, const std::shared_ptr<AudioClip>& clip, float volume) {
  if (!clip || clip->samples().empty()) return;
  std::lock_guard lock(_mutex);
  Start(FreeVoice(), source, clip, volume, true);
}

void Mixer::Stop(AudioSource& source) {
  std::lock_guard lock(_mutex);
  for (Voice& v : _voices)
    if (v.source == &source) {
      v.active = false;
      v.clip.reset();
    }
}

void Mixer::SetVolume(AudioSource& source, float volume) {
  std::lock_guard lock(_mutex);
  if (Voice* v = MainVoice(source)) v->volume = volume;
}

void Mixer::SetPitch(AudioSource& source, float pitch) {
  std::lock_guard lock(_mutex);
  for (Voice& v : _voices)
    if (v.active && v.source == &source) v.pitch = pitch * v.pitchScale;
}

void Mixer::SetLoop(AudioSource& source, bool loop) {
  std::lock_guard lock(_mutex);
  if (Voice* v = MainVoice(source)) v->loop = loop;
}

void Mixer::Release(AudioSource& source) {
  std::lock_guard lock(_mutex);
  for (Voice& v : _voices)
    if (v.source == &source) {
      v = Voice{};
    }
}

void Mixer::Mix(float* out, int frames) {
  std::fill(out, out + size_t(frames) * kChannels, 0.0f);
  std::lock_guard lock(_mutex);
  for (Voice& v : _voices) {
    if (!v.active) continue;
    const std::vector<float>& s = v.clip->samples();
    const double n = double(s.size());
    const double step = double(v.pitch) * double(v.clip->sampleRate()) / double(_outputRate);
    if (step == 0.0) continue;
    const float gain = v.volume;
    for (int i = 0; i < frames; ++i) {
      if (v.position < 0.0 || v.position >= n) {
        if (!v.loop) {
          v.active = false;
          break;
        }
        v.position = std::fmod(v.position, n);
        if (v.position < 0.0) v.position += n;
      }
      const size_t i0 = size_t(v.position);
      const size_t i1 = i0 + 1 < s.size() ? i0 + 1 : (v.loop ? 0 : i0);
      const float frac = float(v.position - double(i0));
      const float sample = (s[i0] + (s[i1] - s[i0]) * frac) * gain;
      out[i * kChannels] += sample;
      out[i * kChannels + 1] += sample;
      v.position += step;
    }
    // A finished voice lets its clip go on the main thread's next change, not here: freeing
    // a clip's samples on the audio thread could stall it.
  }
  Limit(out, frames);
}

void Mixer::Limit(float* out, int frames) {
  // Instant attack, exponential release: a peak never passes the ceiling, and the gain comes
  // back over tens of milliseconds so the turn-down is heard as a swell, not a click.
  const float release = 1.0f - std::exp(-1.0f / (kLimiterRelease * float(_outputRate)));
  for (int i = 0; i < frames; ++i) {
    float* frame = out + size_t(i) * kChannels;
    float peak = 0.0f;
    for (int c = 0; c < kChannels; ++c) {
      frame[c] *= _master;
      if (!std::isfinite(frame[c])) frame[c] = 0.0f;
      peak = std::max(peak, std::fabs(frame[c]));
    }
    const float needed = peak > kCeiling ? kCeiling / peak : 1.0f;
    _limiterGain = needed < _limiterGain ? needed : _limiterGain + (1.0f - _limiterGain) * release;
    _limiterGain = std::min(_limiterGain, needed);
    for (int c = 0; c < kChannels; ++c) frame[c] = std::clamp(frame[c] * _limiterGain, -kCeiling, kCeiling);
  }
}

}  // namespace engine
