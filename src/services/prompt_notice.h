// The line that says why a typed reply was refused, drawn near its prompt on the
// graphics screen; it may be kept for the next redraw of the scene.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orb {

struct PromptNoticeState {
  std::vector<std::string> kept;  // shown by every redraw of the scene until forgotten, a row each
  int x = 0;
  int y = 0;
};

inline PromptNoticeState PromptNotice;

// The refusal in light red at (x, y) of the viewport in force, over a black strip;
// the drawing colour in force is kept.
void WriteRefusal(int x, int y, std::string_view text);
// WriteRefusal, and the same line again after each redraw of the scene until
// ForgetRefusal.
void SayRefused(int x, int y, std::string_view text);
// Lines said the same way, one below the other from (x, y), kept as SayRefused keeps its line.
void SayLines(int x, int y, const std::vector<std::string>& lines);
// Draws the kept refusal, if any.
void ShowKeptRefusal();
void ForgetRefusal();

}  // namespace orb
