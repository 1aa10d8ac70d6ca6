#pragma once
#include <memory>

#include "engine/audio/AudioClip.h"
#include "core/AudioType.h"

// One sound effect as the scene sets it up.
struct AudioData {
  AudioType type = AudioType::Merge1;
  std::shared_ptr<engine::AudioClip> clip;
  bool isLooping = false;
  float volume = 1.0f;
};
