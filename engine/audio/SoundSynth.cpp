/*
 * Renders short mono effects by adding enveloped tones and filtered noise into a caller's float
 * buffer, which can then become a clip. Tone and Noise turn seconds into sample positions through
 * Index, lengthen the buffer when a sound runs past its end, and weight each sample with Gain.
 * Since they add, sounds may overlap, and the sum can exceed 1 until Normalise scales it. Only
 * Noise changes the object, so the order of its calls decides which random samples each one gets.
 */
#include "engine/audio/SoundSynth.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Math.h"

namespace engine {

// The low bit is forced on, so seeds 2 and 3 give the same noise.
SoundSynth::SoundSynth(int sampleRate, uint32_t seed) : _rate(sampleRate > 0 ? sampleRate : 48000), _noise(seed | 1u) {}

std::vector<float> SoundSynth::Silence(float seconds) const { return std::vector<float>(Index(seconds), 0.0f); }

size_t SoundSynth::Index(float seconds) const { return size_t(std::max(0.0f, seconds) * float(_rate) + 0.5f); }

float SoundSynth::Gain(float t, float duration, const Envelope& env) const {
  float g = env.attack > 0.0f && t < env.attack ? t / env.attack : 1.0f;
  // With a decay of 0.2 the level is down to about 0.37 at 0.2 s after the attack.
  if (t >= env.attack && env.decay > 0.0f) g *= std::exp(-(t - env.attack) / env.decay);
  const float left = duration - t;
  if (env.release > 0.0f && left < env.release) g *= std::max(0.0f, left / env.release);
  return g;
}

void SoundSynth::Tone(std::vector<float>& out, float start, float duration, float f0, float f1, float amplitude,
                      Wave wave, Envelope env) const {
  const size_t first = Index(start);
  const size_t count = Index(duration);
  if (out.size() < first + count) out.resize(first + count, 0.0f);
  double phase = 0.0;
  // A glide needs two positive frequencies; otherwise the ratio is 1 and the pitch stays at f0.
  const double ratio = f0 > 0.0f && f1 > 0.0f ? double(f1) / double(f0) : 1.0;
  for (size_t i = 0; i < count; ++i) {
    const float t = float(i) / float(_rate);
    const double f = double(f0) * std::pow(ratio, double(t) / double(std::max(duration, 1e-6f)));
    // Summing per-sample steps keeps the wave continuous while the frequency moves.
    phase += f / double(_rate);
    const float p = float(phase - std::floor(phase));
    float s = 0.0f;
    switch (wave) {
      case Wave::Sine: s = std::sin(2.0f * kPi * p); break;
      case Wave::Triangle: s = 1.0f - 4.0f * std::fabs(p - 0.5f); break;
      case Wave::Square: s = p < 0.5f ? 0.7f : -0.7f; break;
      case Wave::Saw: s = 2.0f * p - 1.0f; break;
    }
    out[first + i] += s * amplitude * Gain(t, duration, env);
  }
}

void SoundSynth::Bell(std::vector<float>& out, float start, float duration, float frequency, float amplitude) const {
  Tone(out, start, duration, frequency, frequency, amplitude, Wave::Sine, {0.002f, duration * 0.35f, 0.02f});
  Tone(out, start, duration * 0.6f, frequency * 2.76f, frequency * 2.76f, amplitude * 0.35f, Wave::Sine,
       {0.001f, duration * 0.12f, 0.02f});
  Tone(out, start, duration * 0.4f, frequency * 5.4f, frequency * 5.4f, amplitude * 0.15f, Wave::Sine,
       {0.001f, duration * 0.06f, 0.01f});
}

void SoundSynth::Noise(std::vector<float>& out, float start, float duration, float c0, float c1, float amplitude,
                       Envelope env) {
  const size_t first = Index(start);
  const size_t count = Index(duration);
  if (out.size() < first + count) out.resize(first + count, 0.0f);
  float low = 0.0f;
  for (size_t i = 0; i < count; ++i) {
    const float t = float(i) / float(_rate);
    const float cutoff = c0 + (c1 - c0) * (t / std::max(duration, 1e-6f));
    // The cutoff is held at 1 Hz or more, so k stays above 0 and the filter keeps moving.
    const float k = 1.0f - std::exp(-2.0f * kPi * std::max(cutoff, 1.0f) / float(_rate));
    _noise = _noise * 1664525u + 1013904223u;
    // The top 24 bits fit a float exactly, giving -1 up to just below 1.
    const float white = float(_noise >> 8) / float(1u << 24) * 2.0f - 1.0f;
    low += (white - low) * k;
    out[first + i] += low * amplitude * Gain(t, duration, env);
  }
}

void SoundSynth::Normalise(std::vector<float>& out, float peak) {
  float loudest = 0.0f;
  for (float s : out) loudest = std::max(loudest, std::fabs(s));
  // A silent or empty buffer is left alone, avoiding a division by zero.
  if (loudest <= 0.0f) return;
  const float k = peak / loudest;
  for (float& s : out) s *= k;
}

std::shared_ptr<AudioClip> SoundSynth::Clip(std::string name, std::vector<float> samples) const {
  return std::make_shared<AudioClip>(std::move(name), std::move(samples), _rate);
}

}  // namespace engine
