#pragma once
#include <filesystem>

#include "render/Looks.h"

// The game's icon, drawn by its own art: a rolling ball of the Abstract theme with its number,
// lit as on the board, over a soft shadow, on a transparent square.
class AppIcon {
public:
  static constexpr int kType = 7;  // the ball shown ("8")

  // Writes the icon as a size x size PNG; false (logged) when it cannot.
  static bool Write(const Looks& looks, int size, const std::filesystem::path& file);
};
