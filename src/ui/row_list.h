// The text-screen row list the dialogs share: a label and a value on each line,
// the selected row highlighted by its background or by its text colour.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "services/line_input.h"

namespace orb {

class TextScreen;

struct RowHighlight {
  bool background = true;  // true: the background shows the selection, else the text colour
  int normal = 0;
  int selected = 1;
};

// Clears the screen (in the colours in force) and writes row r = 1.. on line r:
// its label, then what write_value writes for it, then a line end.
void DrawRowList(std::span<const std::string_view> labels, int selection, const RowHighlight& highlight,
                 const std::function<void(TextScreen&, int row)>& write_value);

// A row's value as the dialogs show it: fixed point, 3 decimals, at least 6 wide;
// with an exponent (12 significant digits) when that would not fit on the line.
void WriteRowReal(TextScreen& text, double value);

// At column 1, row 15: "enter new value of " and the label, a line end, then one
// real number typed on a line of its own.
RealReply AskRowValue(std::string_view label);

// A typed row value, or why it was refused (the row then keeps its value).
struct RowEdit {
  std::optional<double> value;
  std::string refusal;
};

// What a row's value becomes when it is stored: a whole number rounded into an
// integer field, or the real itself.
enum class RowStore { Rounded, AsTyped };

// AskRowValue that refuses what is not a finite real and, for a rounded row, a
// number whose rounding does not fit in 32 bits.
RowEdit AskRowEdit(std::string_view label, RowStore store);

// A refusal under the rows (line 13), in light red; the colours in force are kept.
void WriteRowNotice(std::string_view notice);

// One pass of a dialog of real values (values[r] for row r = 1..; entry 0 unused):
// the rows, the selected one on blue, then the notice of the last edit (cleared
// once shown); one key is read and moves the selection.  Gives the key.
int ShowRealRowsAndReadKey(std::span<const std::string_view> labels, std::span<const double> values,
                           int16_t& selection, std::string& notice);

// The edit of the selected row: nothing when the selection lies outside the rows,
// else AskRowEdit with its refusal put in notice.
std::optional<double> EditSelectedRow(std::span<const std::string_view> labels, int selection, RowStore store,
                                      std::string& notice);

}  // namespace orb
