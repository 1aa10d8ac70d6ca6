/*
 * Runs the background music each frame: it picks the theme's clip, moves the source's volume
 * toward a target and starts or stops playback to match. The target is zero when music is off or
 * an ad shows, and is scaled by duckTo while an effect sounds.
 */
#include "audio/MusicPlayer.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Time.h"
#include "audio/AudioManager.h"

MusicPlayer::~MusicPlayer() {
  if (instance == this) instance = nullptr;
}

void MusicPlayer::Awake() { instance = this; }

bool MusicPlayer::EffectsPlaying() const {
  if (!AudioManager::instance) return false;
  for (const engine::AudioSource* s : AudioManager::instance->sources)
    if (s && s->isPlaying()) return true;
  return false;
}

float MusicPlayer::targetVolume() const {
  if (!AudioManager::instance || !AudioManager::instance->musicOn() || AudioManager::UnderAd()) return 0.0f;
  return volume * (EffectsPlaying() ? duckTo : 1.0f);
}

void MusicPlayer::Update() {
  if (!source) return;
  const int theme = std::clamp(currentTheme ? currentTheme() : 0, 0, kThemeCount - 1);
  std::shared_ptr<engine::AudioClip>& clip = themeClips[size_t(theme)];
  // The clip is a reference into themeClips, so a theme's clip is kept once made, and it is not
  // made until music is on.
  if (!clip && makeClip && AudioManager::instance && AudioManager::instance->musicOn()) clip = makeClip(theme);
  const float target = targetVolume();
  // Unscaled time keeps the fade moving when game time is slowed or stopped.
  const float step = glide * engine().time().unscaledDeltaTime();
  const float now = source->volume();
  // An ad cuts the music at once; it glides back in after.
  if (AudioManager::UnderAd()) source->SetVolume(0.0f);
  else source->SetVolume(now < target ? std::min(target, now + step) : std::max(target, now - step));
  if (!clip) return;
  // Playback stops only once the fade has reached zero, not as soon as the target drops.
  if (target <= 0.0f && source->volume() <= 0.0f) {
    if (source->isPlaying()) source->Stop();
    return;
  }
  if (source->clip() != clip) {
    source->SetClip(clip);
    source->SetLoop(true);
  }
  if (!source->isPlaying()) source->Play();
}
