#pragma once
#include <filesystem>

#include "render/Looks.h"

// The game's icon, drawn by its own art: a rolling ball of the Abstract theme with its number,
// lit as on the board, over a soft shadow, on a transparent square.
class AppIcon {
public:
  static constexpr int kType = 7;  // the ball shown ("8")

  // Writes the icon as a size x size PNG; false (logged) when it cannot. A maskable icon (the
  // web manifest's, which a phone cuts to its own shape) fills the square with the colour
  // around the board and keeps the ball inside the middle 80 % circle that every mask shows.
  static bool Write(const Looks& looks, int size, const std::filesystem::path& file, bool maskable = false);
};
