/*
 * Draws the text-screen rows that dialogs share and handles the typing of a new value. A dialog
 * alternates ShowRealRowsAndReadKey, which draws and moves the selection, with EditSelectedRow,
 * which asks for a number. The two are linked by the caller's notice string: an edit fills it with
 * a refusal, and the next drawing shows it once and empties it. No setting is stored here; the
 * caller puts the returned value in its own array.
 */
#include "ui/row_list.h"

#include <cstdio>
#include <string>

#include "machine/colours.h"
#include "platform/platform.h"
#include "services/line_input.h"
#include "services/numeric.h"
#include "ui/menu.h"

namespace orb {

namespace {
constexpr int kNoticeRow = 13;
constexpr int kQuestionRow = 15;
constexpr double kLargest32 = 2147483647.0;
constexpr double kSmallest32 = -2147483648.0;
}  // namespace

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
  // A value whose fixed form would run past the end of the line (a real far beyond
  // any coordinate) is written with an exponent instead, so that every row keeps its line.
  char fixed[512];
  const int length = std::snprintf(fixed, sizeof fixed, "%.3f", value);
  // snprintf gives the full length, and the strict test leaves the last column free. With 80
  // columns and the cursor at 27, up to 53 characters pass; 1e60 needs 65 and takes the exponent
  // form.
  if (length < text.cols - text.cursor_col + 1) {
    text.WriteReal(value, 6, 3);
    return;
  }
  char exponent[32];
  std::snprintf(exponent, sizeof exponent, "%.11E", value);
  text.Write(exponent);
}

RealReply AskRowValue(std::string_view label) {
  TextScreen& text = Sys().screen.text;
  text.GotoXY(1, kQuestionRow);
  text.Write("enter new value of ");
  text.Write(label);
  text.WriteLn();
  return ReadRealReply();
}

RowEdit AskRowEdit(std::string_view label, RowStore store) {
  RowEdit edit;
  const RealReply typed = AskRowValue(label);
  if (!typed.value) {
    edit.refusal =
        typed.too_large ? "too large: the row keeps its value" : "not a number: the row keeps its value";
    return edit;
  }
  const double rounded = RoundHalfEven(*typed.value);
  // The rounded number is tested, so 2147483647.4 passes and 2147483647.5, which rounds to the
  // even 2147483648, is refused. The value handed back below is still unrounded; the caller rounds
  // it when storing.
  if (store == RowStore::Rounded && (rounded > kLargest32 || rounded < kSmallest32)) {
    edit.refusal = "too large: the row keeps its value";
    return edit;
  }
  edit.value = typed.value;
  return edit;
}

void WriteRowNotice(std::string_view notice) {
  TextScreen& text = Sys().screen.text;
  // Saved because rows highlighted by background are drawn without setting the text colour again.
  const int colour = text.fg;
  text.GotoXY(1, kNoticeRow);
  text.TextColor(kLightRed);
  text.Write(notice);
  text.TextColor(colour);
}

int ShowRealRowsAndReadKey(std::span<const std::string_view> labels, std::span<const double> values,
                           int16_t& selection, std::string& notice) {
  DrawRowList(labels, selection, RowHighlight{true, kBlack, kBlue},
              [&](TextScreen& t, int r) { WriteRowReal(t, values[static_cast<size_t>(r)]); });
  // Drawing the rows clears the screen, so the notice has to come after them.
  if (!notice.empty()) WriteRowNotice(notice);
  notice.clear();
  const int key = Sys().ReadKey();
  MoveMenuCursor(selection, selection, selection, selection, key);
  return key;
}

std::optional<double> EditSelectedRow(std::span<const std::string_view> labels, int selection, RowStore store,
                                      std::string& notice) {
  // The cursor can leave the rows; such a selection asks nothing and leaves the notice alone.
  if (selection < 1 || selection > static_cast<int>(labels.size())) return std::nullopt;
  RowEdit edit = AskRowEdit(labels[static_cast<size_t>(selection - 1)], store);
  notice = edit.refusal;
  return edit.value;
}

}  // namespace orb
