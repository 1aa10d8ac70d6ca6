#pragma once
#include <array>
#include <span>
#include <vector>

#include "engine/scene/Component.h"
#include "audio/AudioData.h"
#include "core/AudioType.h"

namespace engine {
class AudioSource;
}

// Plays the game's sound effects on a small fixed set of players: a free one for each new
// sound (the first one when all are busy), at a random pitch so repeats don't sound the same.
class AudioManager : public engine::ComponentT<AudioManager> {
public:
  static inline AudioManager* instance = nullptr;

  std::vector<AudioData> clips;                 // scene
  std::vector<engine::AudioSource*> sources;    // scene; at least one
  float minPitch = 0.9f;
  float maxPitch = 1.1f;

  ~AudioManager() override;

  // The global volume in the preferences store ("volume", default 1).
  float generalVolume() const;
  void SetGeneralVolume(float value);
  // The music's own switch, in the preferences store ("music", 1 = on, the default).
  bool musicOn() const;
  void SetMusicOn(bool on);
  // Vibration on merges and big moments, a switch of its own ("vibration", 1 = on, the default).
  bool vibrationOn() const;
  void SetVibrationOn(bool on);
  // A short buzz of the device, if the switch is on and the device has a motor.
  void Vibrate(int milliseconds);

  void PlayClip(AudioType type);
  void PlayRandom(std::span<const AudioType> types);
  void PlayMusic(AudioType type);
  void PlayFromAvailableSource(const AudioData& audio, bool playWithRandomPitch = true);
  // The scene's entry for the type (the first one given), or null.
  const AudioData* Find(AudioType type) const;

  void Awake() override;
  // Under a full-screen ad the game is silent: effects sounding are cut and new ones not played.
  void Update() override;
  // A full-screen ad (interstitial or video) is showing: the game makes no sound. The
  // interface, which sees the ads, says so every frame.
  static bool UnderAd() { return underAd; }
  static inline bool underAd = false;

private:
  // Indexed by AudioType; -1 where the scene gave no clip.
  std::array<int, kAudioTypeCount> _audios{};
  std::array<bool, kAudioTypeCount> _warned{};
  mutable int _musicOn = -1;  // the stored switch, once read
};
