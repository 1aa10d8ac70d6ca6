#pragma once

// The game's sound effects.
enum class AudioType {
  Merge1 = 0,
  Merge2 = 1,
  Merge3 = 2,
  Merge4 = 3,
  PlaceBall = 4,
  Collect1 = 5,
  Collect2 = 6,
  Explode = 7,
  MagnetActivation = 8,
  RainbowActivation = 9,
  Collision = 10,
  GameOver = 11,
  GameStart = 12,
  Button1 = 13,
};

constexpr int kAudioTypeCount = 14;
