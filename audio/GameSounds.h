#pragma once
#include <memory>

#include "engine/audio/AudioClip.h"
#include "audio/ThemeMusic.h"
#include "core/AudioType.h"

class AudioManager;

// The game's sound effects, synthesized: rising pops for merges, a soft thud for a shot,
// chimes for pickups, an explosion, a magnet hum, a rainbow arpeggio, a collision click,
// the game-over and start stingers and a button click.
class GameSounds {
public:
  static std::shared_ptr<engine::AudioClip> Make(AudioType type, int sampleRate = 48000);
  // Gives every clip of the sound manager its synthesized samples (the scene's clips carry
  // only names and lengths). Entries keep their volume and looping.
  static void Install(AudioManager& audio, int sampleRate = 48000);
  // A theme's calm loop from its music: soft chords, a slow bass and a gentle arpeggio, eight
  // bars long and seamless when it repeats. The theme's index seeds the synthesizer and names
  // the clip.
  static std::shared_ptr<engine::AudioClip> MakeMusic(int theme, const ThemeMusic& music, int sampleRate = 48000);
};
