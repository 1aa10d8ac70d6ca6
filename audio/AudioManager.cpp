/*
 * Turns a sound type into a playing source: Awake builds a table from type to position in the clip
 * list, Find looks it up, and the play calls pass the entry to PlayFromAvailableSource. The ad
 * flag is checked both there and in Update, so new sounds are refused and running ones cut. Volume
 * and switches live in the preferences store.
 */
#include "audio/AudioManager.h"

#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/scene/Engine.h"
#include "engine/platform/Haptics.h"
#include "engine/base/Log.h"
#include "engine/storage/Preferences.h"

AudioManager::~AudioManager() {
  if (instance == this) instance = nullptr;
}

void AudioManager::Awake() {
  instance = this;
  underAd = false;
  // The table starts as zeros, which would send every type to clip 0; -1 marks a type without a
  // clip.
  _audios.fill(-1);
  for (size_t i = 0; i < clips.size(); ++i) {
    const int type = int(clips[i].type);
    if (type < 0 || type >= kAudioTypeCount) continue;
    // With entries Explode, Merge1, Explode, the type Explode keeps position 0 and the third entry
    // is ignored. Positions go stale if the list is reordered after this.
    if (_audios[size_t(type)] == -1) _audios[size_t(type)] = int(i);
  }
}

float AudioManager::generalVolume() const { return engine().prefs().GetFloat("volume", 1.0f); }

void AudioManager::SetGeneralVolume(float value) { engine().prefs().SetFloat("volume", value); }

// The music player asks every frame: the store is read once, and written through.
bool AudioManager::musicOn() const {
  // -1 means not read yet; a stored value other than 1 counts as off.
  if (_musicOn < 0) _musicOn = engine().prefs().GetInt("music", 1) == 1 ? 1 : 0;
  return _musicOn == 1;
}

void AudioManager::SetMusicOn(bool on) {
  engine().prefs().SetInt("music", on ? 1 : 0);
  _musicOn = on ? 1 : 0;
}

bool AudioManager::vibrationOn() const { return engine().prefs().GetInt("vibration", 1) == 1; }

void AudioManager::SetVibrationOn(bool on) { engine().prefs().SetInt("vibration", on ? 1 : 0); }

void AudioManager::Vibrate(int milliseconds) {
  if (vibrationOn() && !UnderAd()) engine::Haptics::Vibrate(milliseconds);
}

const AudioData* AudioManager::Find(AudioType type) const {
  const int t = int(type);
  if (t < 0 || t >= kAudioTypeCount || _audios[size_t(t)] < 0) return nullptr;
  return &clips[size_t(_audios[size_t(t)])];
}

void AudioManager::PlayClip(AudioType type) {
  const AudioData* audio = Find(type);
  if (!audio) {
    // A missing clip is a scene gap: say so once, and play on in silence.
    const int t = int(type);
    if (t >= 0 && t < kAudioTypeCount && !_warned[size_t(t)]) {
      _warned[size_t(t)] = true;
      engine::Log::Warning("AudioManager: no clip for sound " + std::to_string(t) + "; it stays silent");
    }
    return;
  }
  PlayFromAvailableSource(*audio, true);
}

void AudioManager::PlayRandom(std::span<const AudioType> types) {
  if (types.empty()) return;
  PlayClip(types[size_t(engine().random().Range(0, int(types.size())))]);
}

void AudioManager::PlayMusic(AudioType type) {
  if (const AudioData* audio = Find(type)) PlayFromAvailableSource(*audio, false);
}

void AudioManager::Update() {
  if (!UnderAd()) return;
  for (engine::AudioSource* s : sources)
    if (s && s->isPlaying()) s->Stop();
}

void AudioManager::PlayFromAvailableSource(const AudioData& audio, bool playWithRandomPitch) {
  if (sources.empty() || UnderAd()) return;
  engine::AudioSource* source = sources.front();
  // When no source is idle the loop leaves the first one chosen, so its sound gives way to the new
  // one.
  for (engine::AudioSource* s : sources)
    if (!s->isPlaying()) {
      source = s;
      break;
    }
  source->SetClip(audio.clip);
  source->SetLoop(audio.isLooping);
  // An entry at 0.5 under a general volume of 0.8 plays at 0.4. The volume is read as the sound
  // starts, so a later change reaches only sounds started after it.
  source->SetVolume(audio.volume * generalVolume());
  source->SetPitch(playWithRandomPitch ? engine().random().Range(minPitch, maxPitch) : 1.0f);
  source->Play();
}
