#pragma once
#include <array>
#include <functional>
#include <memory>

#include "core/GameTypes.h"
#include "engine/scene/Component.h"

namespace engine {
class AudioClip;
class AudioSource;
}  // namespace engine

// A calm loop per theme under the game, on its own player and its own switch (the sound
// manager's musicOn). It follows the theme in use, and it ducks while effects sound so they
// stay clear; the volume glides in real time, paused or not.
class MusicPlayer : public engine::ComponentT<MusicPlayer> {
public:
  static inline MusicPlayer* instance = nullptr;

  engine::AudioSource* source = nullptr;                       // scene
  std::array<std::shared_ptr<engine::AudioClip>, kThemeCount> themeClips{};  // one per theme
  // Makes a theme's loop the first time it is needed (set where sound is synthesized).
  std::function<std::shared_ptr<engine::AudioClip>(int theme)> makeClip;
  // The theme the board is drawn in (set by the scene's builder, which knows the game).
  std::function<int()> currentTheme;
  float volume = 0.45f;
  // The share of the volume left while an effect plays.
  float duckTo = 0.4f;
  // How fast the volume moves to where it should be, in volume per second.
  float glide = 1.5f;

  ~MusicPlayer() override;
  void Awake() override;
  void Update() override;

  // Where the volume is heading now: 0 with the switch off or under a full-screen ad.
  float targetVolume() const;

private:
  bool EffectsPlaying() const;
};
