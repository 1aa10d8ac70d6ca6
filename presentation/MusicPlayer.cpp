#include "presentation/MusicPlayer.h"

#include <algorithm>

#include "board/BallPool.h"
#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/Time.h"
#include "game/GameController.h"
#include "presentation/AudioManager.h"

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
  if (!AudioManager::instance || !AudioManager::instance->musicOn()) return 0.0f;
  return volume * (EffectsPlaying() ? duckTo : 1.0f);
}

void MusicPlayer::Update() {
  if (!source) return;
  const GameController* gc = GameController::instance;
  const int theme = gc && gc->ballPool ? int(gc->ballPool->theme) : 0;
  std::shared_ptr<engine::AudioClip>& clip = themeClips[size_t(std::clamp(theme, 0, 3))];
  if (!clip && makeClip && AudioManager::instance && AudioManager::instance->musicOn()) clip = makeClip(std::clamp(theme, 0, 3));
  const float target = targetVolume();
  const float step = glide * engine().time().unscaledDeltaTime();
  const float now = source->volume();
  source->SetVolume(now < target ? std::min(target, now + step) : std::max(target, now - step));
  if (!clip) return;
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
