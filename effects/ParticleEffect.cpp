/*
 * Keeps only when the last burst began and whether it was stopped; isPlaying works the rest out
 * from the clock, so nothing needs updating per frame.
 */
#include "effects/ParticleEffect.h"

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"

void ParticleEffect::Play() {
  _playedAt = engine().time().timeAsDouble();
  _stopped = false;
  ++_playCount;
  if (!withChildren) return;
  // Each child's Play goes on to its own children.
  for (engine::GameObject* child : gameObject().children())
    if (auto* effect = child->GetComponent<ParticleEffect>()) effect->Play();
}

void ParticleEffect::Stop() { _stopped = true; }

bool ParticleEffect::isPlaying() const {
  return !_stopped && engine().time().timeAsDouble() - _playedAt < double(duration);
}
