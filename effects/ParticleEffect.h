#pragma once
#include <cstdint>

#include "engine/scene/Component.h"

// A particle effect's render-free model: what the game asks of it (play, stop) and how long
// one burst lasts, so tests and the renderer can tell whether it is showing.
class ParticleEffect : public engine::ComponentT<ParticleEffect> {
public:
  float duration = 1.0f;
  bool withChildren = true;
  // How big the next bursts draw, 1 for the usual one (a new highest ball's is bigger).
  float size = 1.0f;

  void Play();
  void Stop();
  bool isPlaying() const;
  uint32_t playCount() const { return _playCount; }

private:
  double _playedAt = -1.0;
  uint32_t _playCount = 0;
  bool _stopped = true;
};
