/*
 * Draws refusal lines on the graphics screen and keeps the latest set in PromptNotice, so that a
 * scene redraw can show them again. SayRefused goes through SayLines, which replaces the kept set;
 * ForgetRefusal empties it but erases nothing already drawn.
 */
#include "services/prompt_notice.h"

#include <algorithm>

#include "machine/colours.h"
#include "platform/platform.h"

namespace orb {

void WriteRefusal(int x, int y, std::string_view text) {
  Graphics& g = Sys().screen.gfx;
  const int colour = g.color;
  const int fill = g.fill_color;
  g.SetFillStyle(kBlack);
  // Text size held to 1..4: at size 2, three characters get a strip 48 by 16.
  const int cell = 8 * std::clamp(g.text_size, 1, 4);
  g.Bar(x, y, x + cell * static_cast<int>(text.size()) - 1, y + cell - 1);
  g.SetFillStyle(fill);
  g.SetColor(kLightRed);
  g.OutTextXY(x, y, text);
  g.SetColor(colour);
}

void SayRefused(int x, int y, std::string_view text) {
  SayLines(x, y, {std::string(text)});
}

void SayLines(int x, int y, const std::vector<std::string>& lines) {
  PromptNotice.kept = lines;
  PromptNotice.x = x;
  PromptNotice.y = y;
  ShowKeptRefusal();
}

void ShowKeptRefusal() {
  const int row = 8 * std::clamp(Sys().screen.gfx.text_size, 1, 4) + 2;
  for (size_t i = 0; i < PromptNotice.kept.size(); ++i)
    WriteRefusal(PromptNotice.x, PromptNotice.y + row * static_cast<int>(i), PromptNotice.kept[i]);
}

void ForgetRefusal() {
  PromptNotice.kept.clear();
}

}  // namespace orb
