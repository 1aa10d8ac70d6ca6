/*
 * Derives the logical screen's height from the window's proportions while its width stays fixed.
 */
#include "engine/platform/Screen.h"

#include <algorithm>
#include <cmath>

namespace engine {

int FitScreenHeight(int screenWidth, int screenHeight, int windowWidth, int windowHeight, float tallestAspect) {
  if (screenWidth <= 0 || screenHeight <= 0 || windowWidth <= 0 || windowHeight <= 0 || !(tallestAspect > 0.0f))
    return screenHeight;
  const double window = double(windowHeight) / double(windowWidth);
  const double own = double(screenHeight) / double(screenWidth);
  if (window <= own) return screenHeight;
  // The limit never falls below the screen's own shape: 540x960 in a 540x1200 window with limit
  // 2.0 gives 1080.
  const double aspect = std::min(window, double(std::max(tallestAspect, float(own))));
  return int(std::lround(double(screenWidth) * aspect));
}

}  // namespace engine
