#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/base/Log.h"

namespace engine {

AudioBackend* AudioSource::_backend = nullptr;

AudioSource::AudioSource(const AudioSource& other)
    : ComponentT<AudioSource>(other),
      playOnAwake(other.playOnAwake),
      _clip(other._clip),
      _loop(other._loop),
      _volume(other._volume),
      _pitch(other._pitch) {}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
  if (clip == _clip) return;
  if (_playing) {
    _playing = false;
    _time = 0.0f;
    if (_backend) _backend->Stop(*this);
  }
  _clip = std::move(clip);
}

void AudioSource::SetLoop(bool loop) {
  _loop = loop;
  if (_backend) _backend->SetLoop(*this, loop);
}

void AudioSource::SetVolume(float volume) {
  if (!std::isfinite(volume)) {
    Log::Warning("AudioSource \"" + gameObject().name + "\": volume " + std::to_string(volume) + " ignored");
    return;
  }
  _volume = std::clamp(volume, 0.0f, 1.0f);
  if (_backend) _backend->SetVolume(*this, _volume);
}

void AudioSource::SetPitch(float pitch) {
  if (!std::isfinite(pitch)) {
    Log::Warning("AudioSource \"" + gameObject().name + "\": pitch " + std::to_string(pitch) + " ignored");
    return;
  }
  _pitch = std::clamp(pitch, -3.0f, 3.0f);
  if (_backend) _backend->SetPitch(*this, _pitch);
}

bool AudioSource::isPlaying() const {
  return _playing || std::any_of(_oneShotsLeft.begin(), _oneShotsLeft.end(), [](float left) { return left > 0.0f; });
}

bool AudioSource::CanPlay(const char* what, const AudioClip* clip) const {
  if (!clip) {
    Log::Warning("AudioSource \"" + gameObject().name + "\": " + what + " without a clip; nothing plays");
    return false;
  }
  if (!isActiveAndEnabled() || gameObject().isDestroyed()) {
    Log::Warning("AudioSource \"" + gameObject().name + "\": " + what + " of \"" + clip->name() +
                 "\" while inactive; nothing plays");
    return false;
  }
  return true;
}

void AudioSource::Play() {
  if (!CanPlay("Play", _clip.get())) return;
  _time = 0.0f;
  _playing = _clip->length() > 0.0f;
  if (_playing && _backend) _backend->Play(*this);
}

void AudioSource::Stop() {
  _playing = false;
  _time = 0.0f;
  _oneShotsLeft.fill(0.0f);
  if (_backend) _backend->Stop(*this);
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
  if (!CanPlay("PlayOneShot", clip.get())) return;
  if (clip->length() <= 0.0f) return;
  if (!std::isfinite(volumeScale)) {
    Log::Warning("AudioSource \"" + gameObject().name + "\": one-shot volume scale " + std::to_string(volumeScale) +
                 " taken as 1");
    volumeScale = 1.0f;
  }
  // A free slot has 0 left, so the smallest is either free or the one nearest its end.
  *std::min_element(_oneShotsLeft.begin(), _oneShotsLeft.end()) = clip->length();
  if (_backend) _backend->PlayOneShot(*this, clip, std::clamp(_volume * volumeScale, 0.0f, 1.0f));
}

void AudioSource::OnEnable() {
  if (playOnAwake && _clip) Play();
}

void AudioSource::Update() {
  const float step = engine().time().deltaTime() * std::abs(_pitch);
  if (step <= 0.0f) return;
  if (_playing) {
    const float length = _clip->length();
    _time += step;
    if (_time >= length) {
      if (_loop) {
        _time = std::fmod(_time, length);
      } else {
        _playing = false;
        _time = 0.0f;
      }
    }
  }
  for (float& left : _oneShotsLeft) left = std::max(0.0f, left - step);
}

void AudioSource::OnDisable() {
  if (isPlaying()) Stop();
}

void AudioSource::OnDestroy() {
  if (_backend) _backend->Release(*this);
}

}  // namespace engine
