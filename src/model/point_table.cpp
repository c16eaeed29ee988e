/*
 * Shows a page of consecutive point slots and redraws all of it before each key is read, so a
 * scroll or an edit appears on the next pass. Only the slot on the top row, drawn in its own
 * colour, can be edited. The page runs in text mode, so graphics mode is set up again after
 * Escape.
 */
#include "model/point_table.h"

#include <algorithm>

#include "core/scene_store.h"
#include "machine/keys.h"
#include "platform/platform.h"
#include "services/graphics_mode.h"
#include "services/line_input.h"

namespace orb {

namespace {
// The heading takes row 1 and the slots rows 2 to 22, which leaves row 23 for the prompt.
constexpr int kRows = 21;

void WriteSlotLine(TextScreen& text, int k, bool top) {
  text.TextColor(top ? 10 : 14);
  text.WriteInt(k, 5);
  text.Write("                   ");
  text.WriteInt(Scene.PointX[k], 8);
  text.WriteInt(Scene.PointY[k], 8);
  text.WriteInt(Scene.PointZ[k], 8);
  text.Write("     ");
  text.WriteReal(Scene.PointRadius[k], 6, 3);
  text.Write("    ");
  text.WriteReal(Scene.PointAngle[k], 6, 3);
  text.WriteLn();
}
}  // namespace

void PointTable() {
  Screen& screen = Sys().screen;
  TextScreen& text = screen.text;
  screen.TextMode(ScreenMode::Text80);
  int top = 1;
  int key = 0;
  do {
    text.TextColor(15);
    text.ClrScr();
    text.Write("nomber of point_________    x    .    y    .    z   rr      angle  _______");
    text.WriteLn();
    for (int k = top; k <= top + kRows - 1; ++k) WriteSlotLine(text, k, k == top);
    key = Sys().ReadKey();
    // The page is held within slots 1 to MaxPoints.
    if (key == 'm') top = std::min(top + 1, kMaxPoints - kRows + 1);
    if (key == 'i') top = std::max(top - 1, 1);
    if (key == '+' || key == ' ') {
      text.GotoXY(1, 23);
      text.Write("enter x,y,z ");
      text.WriteInt(top);
      text.WriteLn();
      // Without three accepted integers the slot keeps its values.
      if (std::optional<std::vector<int16_t>> typed = ReadIntegers(3)) {
        Scene.PointX[top] = (*typed)[0];
        Scene.PointY[top] = (*typed)[1];
        Scene.PointZ[top] = (*typed)[2];
      }
    }
  } while (key != kKeyEscape);
  InitGraphics();
}

}  // namespace orb
