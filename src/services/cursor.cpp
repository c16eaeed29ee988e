/*
 * Outlines the triangle with three lines, 12 pixels wide and 10 high, without saving what it
 * covers.
 */
#include "services/cursor.h"

#include "platform/platform.h"

namespace orb {

void DrawCursor(int x, int y, int colour, int pen) {
  Graphics& g = Sys().screen.gfx;
  g.SetColor(colour);
  g.Line(x, y, x + 6, y + 10);
  g.Line(x, y, x - 6, y + 10);
  g.Line(x + 6, y + 10, x - 6, y + 10);
  g.SetColor(pen);
}

}  // namespace orb
