/*
 * Builds sounds in code: an effect is a few tones, bells and noise bursts layered into one float
 * buffer at set start times, then levelled and wrapped as a clip. Install does this for each entry
 * of the sound manager, while MakeMusic lays out eight bars and folds the ringing tail back onto
 * the start. Seeds depend only on the type or the theme.
 */
#include "audio/GameSounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/base/Log.h"
#include "engine/audio/SoundSynth.h"
#include "audio/AudioManager.h"

using engine::SoundSynth;
using Wave = engine::SoundSynth::Wave;

namespace {

// Equal temperament: twelve semitones double the frequency, so Note(3) is about 523 Hz and
// Note(-12) is 220 Hz.
float Note(int semitonesFromA4) { return 440.0f * std::pow(2.0f, float(semitonesFromA4) / 12.0f); }

const char* NameOf(AudioType type) {
  switch (type) {
    case AudioType::Merge1: return "merge1";
    case AudioType::Merge2: return "merge2";
    case AudioType::Merge3: return "merge3";
    case AudioType::Merge4: return "merge4";
    case AudioType::PlaceBall: return "shoot";
    case AudioType::Collect1: return "collect1";
    case AudioType::Collect2: return "collect2";
    case AudioType::Explode: return "explode";
    case AudioType::MagnetActivation: return "magnet";
    case AudioType::RainbowActivation: return "rainbow";
    case AudioType::Collision: return "knock";
    case AudioType::GameOver: return "gameover";
    case AudioType::GameStart: return "gamestart";
    case AudioType::Button1: return "button";
  }
  return "sound";
}

}  // namespace

std::shared_ptr<engine::AudioClip> GameSounds::Make(AudioType type, int sampleRate) {
  SoundSynth s(sampleRate, 7u + uint32_t(type));
  std::vector<float> out;
  switch (type) {
    case AudioType::Merge1:
    case AudioType::Merge2:
    case AudioType::Merge3:
    case AudioType::Merge4: {
      // A pop that sweeps up into a bright note; the four variants climb a major arpeggio.
      static constexpr int kSteps[4] = {3, 7, 10, 15};
      // The type itself is the index, so Merge1 to Merge4 must have the values 0 to 3. Merge1
      // gives about 523 Hz, and its first tone sweeps up from half that, about 262 Hz.
      const float f = Note(kSteps[int(type)]);
      s.Tone(out, 0.0f, 0.09f, f * 0.5f, f, 0.6f, Wave::Sine, {0.002f, 0.05f, 0.02f});
      s.Bell(out, 0.03f, 0.32f, f, 0.55f);
      s.Tone(out, 0.03f, 0.25f, f * 2.0f, f * 2.0f, 0.12f, Wave::Triangle, {0.004f, 0.06f, 0.03f});
      break;
    }
    case AudioType::PlaceBall:
      s.Tone(out, 0.0f, 0.25f, 150.0f, 55.0f, 0.9f, Wave::Sine, {0.003f, 0.07f, 0.05f});
      s.Noise(out, 0.0f, 0.08f, 1400.0f, 300.0f, 0.35f, {0.001f, 0.02f, 0.02f});
      break;
    case AudioType::Collect1:
      s.Bell(out, 0.0f, 0.22f, Note(19), 0.5f);
      // Seven semitones up and 0.08 s later, while the first bell still rings; Collect2 is the
      // same figure three semitones higher.
      s.Bell(out, 0.08f, 0.22f, Note(26), 0.45f);
      break;
    case AudioType::Collect2:
      s.Bell(out, 0.0f, 0.22f, Note(22), 0.5f);
      s.Bell(out, 0.08f, 0.22f, Note(29), 0.45f);
      break;
    case AudioType::Explode:
      s.Noise(out, 0.0f, 1.2f, 5000.0f, 120.0f, 1.0f, {0.002f, 0.35f, 0.2f});
      s.Tone(out, 0.0f, 1.0f, 90.0f, 28.0f, 0.9f, Wave::Sine, {0.004f, 0.3f, 0.2f});
      s.Noise(out, 0.05f, 0.5f, 900.0f, 200.0f, 0.5f, {0.01f, 0.12f, 0.1f});
      break;
    case AudioType::MagnetActivation:
      // A hum that swells and wobbles, with a rising shimmer.
      s.Tone(out, 0.0f, 1.0f, 110.0f, 118.0f, 0.45f, Wave::Saw, {0.25f, 2.0f, 0.3f});
      s.Tone(out, 0.0f, 1.0f, 220.0f, 236.0f, 0.25f, Wave::Sine, {0.3f, 2.0f, 0.3f});
      s.Tone(out, 0.2f, 0.8f, 880.0f, 1760.0f, 0.08f, Wave::Sine, {0.2f, 1.0f, 0.2f});
      // A 9 Hz tremolo over the whole mix, so it has to follow all three tones; the factor moves
      // between 0.5 and 1.0.
      for (size_t i = 0; i < out.size(); ++i)
        out[i] *= 0.75f + 0.25f * std::sin(2.0f * 3.14159265f * 9.0f * float(i) / float(sampleRate));
      break;
    case AudioType::RainbowActivation: {
      static constexpr int kArp[8] = {3, 7, 10, 15, 19, 22, 27, 31};
      // Each bell lasts 0.4 s but the next starts after 0.075 s, so up to six ring together.
      for (int i = 0; i < 8; ++i) s.Bell(out, float(i) * 0.075f, 0.4f, Note(kArp[i]), 0.35f);
      break;
    }
    case AudioType::Collision:
      s.Noise(out, 0.0f, 0.03f, 6000.0f, 2500.0f, 0.6f, {0.0005f, 0.008f, 0.005f});
      s.Tone(out, 0.0f, 0.12f, 1900.0f, 1700.0f, 0.35f, Wave::Sine, {0.0005f, 0.025f, 0.02f});
      break;
    case AudioType::GameOver: {
      static constexpr int kDown[4] = {-2, -5, -9, -14};
      for (int i = 0; i < 4; ++i) {
        // The last note starts at 0.6 s, lasts 0.9 s and sags by 3 percent, while the voice an
        // octave below holds its pitch.
        const float len = i == 3 ? 0.9f : 0.3f;
        s.Tone(out, float(i) * 0.2f, len, Note(kDown[i]), Note(kDown[i]) * (i == 3 ? 0.97f : 1.0f), 0.35f,
               Wave::Triangle, {0.01f, len * 0.6f, 0.08f});
        s.Tone(out, float(i) * 0.2f, len, Note(kDown[i] - 12), Note(kDown[i] - 12), 0.2f, Wave::Sine,
               {0.01f, len * 0.6f, 0.08f});
      }
      break;
    }
    case AudioType::GameStart: {
      static constexpr int kUp[4] = {3, 7, 10, 15};
      for (int i = 0; i < 4; ++i) {
        const float len = i == 3 ? 0.55f : 0.2f;
        s.Tone(out, float(i) * 0.12f, len, Note(kUp[i]), Note(kUp[i]), 0.35f, Wave::Triangle,
               {0.005f, len * 0.5f, 0.05f});
        s.Bell(out, float(i) * 0.12f, len, Note(kUp[i] + 12), 0.15f);
      }
      break;
    }
    case AudioType::Button1:
      s.Tone(out, 0.0f, 0.06f, 1200.0f, 900.0f, 0.5f, Wave::Sine, {0.0005f, 0.015f, 0.01f});
      s.Noise(out, 0.0f, 0.015f, 4000.0f, 2000.0f, 0.3f, {0.0005f, 0.004f, 0.003f});
      break;
  }
  // Levelling comes after the layers are mixed, so the gains above set the balance within a sound;
  // the knock and the button click get a lower level.
  SoundSynth::Normalise(out, type == AudioType::Collision || type == AudioType::Button1 ? 0.5f : 0.8f);
  return s.Clip(NameOf(type), std::move(out));
}

void GameSounds::Install(AudioManager& audio, int sampleRate) {
  int made = 0;
  for (AudioData& data : audio.clips) {
    // Only the samples are replaced and the list keeps its order, so the positions stored by the
    // manager's Awake stay valid.
    data.clip = Make(data.type, sampleRate);
    ++made;
  }
  engine::Log::Info("Audio: " + std::to_string(made) + " synthesized clips installed");
}

std::shared_ptr<engine::AudioClip> GameSounds::MakeMusic(int theme, const ThemeMusic& music, int sampleRate) {
  const int t = std::max(0, theme);
  SoundSynth s(sampleRate, 101u + uint32_t(t));
  const float bar = music.bar;
  const float length = bar * 8.0f;
  // Three spare seconds hold notes that outlast the loop: with a 4 s bar the last chord starts at
  // 28 s and is held to 32.8 s, past the 32 s loop.
  std::vector<float> out = s.Silence(length + 3.0f);
  for (int b = 0; b < 8; ++b) {
    const std::array<int, 3>& chord = music.chords[size_t(b % 4)];
    const float at = float(b) * bar;
    // The chord sounds an octave down and is held 0.8 s into the next bar, so chord changes
    // overlap.
    for (int n = 0; n < 3; ++n)
      s.Tone(out, at, bar + 0.8f, Note(chord[n] - 12), Note(chord[n] - 12), 0.1f, Wave::Sine, {0.45f, 3.0f, 0.6f});
    s.Tone(out, at, bar, Note(chord[0] - 24), Note(chord[0] - 24), 0.16f, Wave::Triangle, {0.04f, 1.2f, 0.3f});
    // The arpeggio climbs the chord and steps back once: up, up, up, down.
    static constexpr int kOrder[4] = {0, 1, 2, 1};
    for (int k = 0; k < 4; ++k) s.Bell(out, at + float(k) * bar / 4.0f, 1.1f, Note(chord[kOrder[k]]), 0.05f);
  }
  // What rings past the end comes round to the start, so the loop has no seam.
  const size_t loop = size_t(length * float(sampleRate) + 0.5f);
  // With a 4 s bar at 48000 Hz the loop is 1536000 samples, and sample 1536100 is added onto
  // sample 100. This must precede the cut below, and levelling comes last because the sums can
  // raise the peak.
  for (size_t i = loop; i < out.size(); ++i) out[i - loop] += out[i];
  out.resize(loop);
  SoundSynth::Normalise(out, 0.5f);
  return s.Clip(std::string("music") + std::to_string(t), std::move(out));
}
