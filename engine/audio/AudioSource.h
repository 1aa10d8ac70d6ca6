#pragma once
#include <array>
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/scene/Component.h"

namespace engine {

class AudioSource;

// Where sources make sound: the mixer (engine/audio/Mixer.h) implements it; with none set, play is
// silent. Sources tell it what they do and keep their own account of what is playing.
class AudioBackend {
public:
  virtual ~AudioBackend() = default;
  // Start the source's clip from its beginning with the source's volume, pitch and loop.
  virtual void Play(AudioSource& source) = 0;
  // Layer a clip over whatever the source plays, at this volume (already scaled).
  virtual void PlayOneShot(AudioSource& source, const std::shared_ptr<AudioClip>& clip, float volume) = 0;
  // Silence the source, its one-shots included.
  virtual void Stop(AudioSource& source) = 0;
  virtual void SetVolume(AudioSource& source, float volume) = 0;
  virtual void SetPitch(AudioSource& source, float pitch) = 0;
  virtual void SetLoop(AudioSource& source, bool loop) = 0;
  // The source is going away: drop every reference to it.
  virtual void Release(AudioSource& source) = 0;
};

// A player of one clip at a time, plus short one-shots layered over it. It counts what it
// plays down in game time (the clip's length over the pitch), so isPlaying() tells true
// while the sound would be heard, with or without a backend. A looping clip plays until
// stopped; disabling the source stops it.
class AudioSource : public ComponentT<AudioSource> {
public:
  static constexpr int kMaxOneShots = 8;

  AudioSource() = default;
  // Copies take the settings, not what is playing.
  AudioSource(const AudioSource& other);

  // Play the clip when the source becomes active.
  bool playOnAwake = false;

  const std::shared_ptr<AudioClip>& clip() const { return _clip; }
  // A different clip stops what was playing.
  void SetClip(std::shared_ptr<AudioClip> clip);
  bool loop() const { return _loop; }
  void SetLoop(bool loop);
  float volume() const { return _volume; }
  // Clamped to 0..1.
  void SetVolume(float volume);
  float pitch() const { return _pitch; }
  // Playback speed, clamped to -3..3 (negative plays backwards); at 0 nothing advances.
  void SetPitch(float pitch);

  // The clip or a one-shot is still sounding.
  bool isPlaying() const;
  // How far into the clip playback is, in seconds of the clip.
  float time() const { return _time; }

  // Starts the clip from its beginning (restarting it if it plays).
  void Play();
  // Stops the clip and every one-shot.
  void Stop();
  // Plays a clip once over whatever plays, at volume × volumeScale; the source's clip is
  // left alone. When kMaxOneShots already sound, the one nearest its end gives way.
  void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1.0f);

  static void SetBackend(AudioBackend* backend) { _backend = backend; }
  static AudioBackend* backend() { return _backend; }

  void OnEnable() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

private:
  bool CanPlay(const char* what, const AudioClip* clip) const;

  static AudioBackend* _backend;

  std::shared_ptr<AudioClip> _clip;
  bool _loop = false;
  float _volume = 1.0f;
  float _pitch = 1.0f;
  bool _playing = false;
  float _time = 0.0f;
  // Seconds of clip left per one-shot; 0 = a free slot.
  std::array<float, kMaxOneShots> _oneShotsLeft{};
};

}  // namespace engine
