// The program's own mouse cursor: a hollow triangle with its apex at the pointer.
#pragma once

namespace orb {

// Draws the triangle in `colour` (0 erases it), then sets the drawing colour to `pen`.
void DrawCursor(int x, int y, int colour, int pen);

}  // namespace orb
