#include "ui/row_list.h"

#include <string>

#include "platform/platform.h"
#include "services/line_input.h"

namespace orb {

void DrawRowList(std::span<const std::string_view> labels, int selection, const RowHighlight& highlight,
                 const std::function<void(TextScreen&, int row)>& write_value) {
  TextScreen& text = Sys().screen.text;
  text.ClrScr();
  for (int r = 1; r <= static_cast<int>(labels.size()); ++r) {
    const int colour = r == selection ? highlight.selected : highlight.normal;
    if (highlight.background) {
      text.TextBackground(colour);
    } else {
      text.TextColor(colour);
    }
    text.Write(labels[static_cast<size_t>(r - 1)]);
    write_value(text, r);
    text.WriteLn();
  }
}

void WriteRowReal(TextScreen& text, double value) {
  text.WriteReal(value, 6, 3);
}

std::optional<double> AskRowValue(std::string_view label) {
  TextScreen& text = Sys().screen.text;
  text.GotoXY(1, 15);
  text.Write("enter new value of ");
  text.Write(label);
  text.WriteLn();
  return ReadRealNumber();
}

}  // namespace orb
