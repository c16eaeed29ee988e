// Perspective projection and the quad renderer.
#pragma once

#include <cstdint>

namespace orb {

struct ScreenPoint {
  int16_t x = 0;
  int16_t y = 0;
};

struct RendererState {
  long Redraws = 0;  // calls of RedrawScene so far
};

inline RendererState Renderer;

// Screen position of the point in slot m from the current view state.
ScreenPoint ProjectPoint(int m);

// ProjectPoint of slots first to last, into xs[0..] and ys[0..].
void ProjectPoints(int first, int last, int16_t* xs, int16_t* ys);

// The quads RedrawScene draws: from slots 1, 5, 9, ... below PointCount, the last
// no later than slot MaxPoints - 3.
int QuadCount();

// Clears, applies the pending displacement and draws every quad of the model.
void RedrawScene();

}  // namespace orb
