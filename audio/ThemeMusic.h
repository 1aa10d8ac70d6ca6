#pragma once
#include <array>

// A theme's calm loop as data for the synthesizer (GameSounds::MakeMusic): four chords, each
// three notes in semitones from A4 and one bar long, played twice over. The themes' own
// values live with the rest of their art (render/themes/), which hands them down here, so the
// synthesizer indexes no theme by hand.
struct ThemeMusic {
  std::array<std::array<int, 3>, 4> chords{};
  float bar = 2.0f;  // seconds
};
