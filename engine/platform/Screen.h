#pragma once

namespace engine {

// The logical screen's height for a window of this size. The engine's screen keeps its shape
// (a window of another shape letterboxes it) unless the window is portrait and taller than
// it: then the height grows with the window's shape, up to `tallestAspect` (height / width;
// 0 never grows), so a tall phone shows more of the board's backdrop rather than bands.
int FitScreenHeight(int screenWidth, int screenHeight, int windowWidth, int windowHeight, float tallestAspect);

}  // namespace engine
