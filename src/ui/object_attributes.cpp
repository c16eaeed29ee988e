/*
 * Shows and edits the attributes of one object at a time, and offers a short overview list that
 * leads there. Load copies an object from the shared Objects table into an array of reals indexed
 * by row, the keys change that copy, and Store writes it back. The write happens on "+" or "-",
 * just before the dialog steps to the next or previous object. Escape leaves without storing, so
 * edits made since the last step are dropped.
 */
#include "ui/object_attributes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/object_table.h"
#include "machine/colours.h"
#include "machine/keys.h"
#include "platform/platform.h"
#include "services/graphics_mode.h"
#include "services/numeric.h"
#include "services/timer.h"
#include "ui/menu.h"
#include "ui/row_list.h"

namespace orb {

namespace {

constexpr std::array<std::string_view, 11> kLabels = {
    "Object             .......", "axis x boolean  ..........", "axis y boolean ...........",
    "axis z boolean  ..........", "axis x coordinates .......", "axis y coordinates   .....",
    "axis z coordinates .......", "max plus rotation  (rad)..", "max minus rotation (rad)..",
    "current rotation   (rad)..", "Current axis (1x,2y,3z)...",
};

constexpr int kRows = static_cast<int>(kLabels.size());
// Numbered in label order: row r shows label r - 1, so a new row needs the same place in both
// lists.
enum Row { kObject = 1, kAxisX, kAxisY, kAxisZ, kPosX, kPosY, kPosZ, kMaxPlus, kMaxMinus, kRotation, kAxis };

using Values = std::array<Real, kRows + 1>;  // rows 1 to 11

// Rounds, then keeps the low 8 bits: 257 gives 1 and -1 gives 255. The cast to long needs a value
// in range, which the 32-bit limit on typed values of rounded rows ensures.
uint8_t Low8(Real v) {
  return static_cast<uint8_t>(static_cast<long>(RoundHalfEven(v)) & 0xFF);
}

// Anything that does not round to 1 counts as off: 0.6 gives 1, while 2 gives 0.
uint8_t Flag(Real v) {
  return RoundHalfEven(v) == 1.0 ? 1 : 0;
}

// The table has no object 0: it shows zeros.
Values Load(uint8_t w) {
  Values v{};
  v[kObject] = w;
  if (w == 0) return v;
  const ObjectTable& t = Objects;
  v[kAxisX] = t.AxisXOn[w] == 1 ? 1 : 0;
  v[kAxisY] = t.AxisYOn[w] == 1 ? 1 : 0;
  v[kAxisZ] = t.AxisZOn[w] == 1 ? 1 : 0;
  v[kPosX] = t.AxisPosX[w];
  v[kPosY] = t.AxisPosY[w];
  v[kPosZ] = t.AxisPosZ[w];
  v[kMaxPlus] = t.MaxPlusRotation[w];
  v[kMaxMinus] = t.MaxMinusRotation[w];
  v[kRotation] = t.CurrentRotation[w];
  v[kAxis] = t.CurrentAxis[w];
  return v;
}

// Row 1 is not stored; object 0 stores nothing.
void Store(uint8_t w, const Values& v) {
  if (w == 0) return;
  ObjectTable& t = Objects;
  t.AxisXOn[w] = Flag(v[kAxisX]);
  t.AxisYOn[w] = Flag(v[kAxisY]);
  t.AxisZOn[w] = Flag(v[kAxisZ]);
  t.AxisPosX[w] = RealTo16(v[kPosX]);
  t.AxisPosY[w] = RealTo16(v[kPosY]);
  t.AxisPosZ[w] = RealTo16(v[kPosZ]);
  t.MaxPlusRotation[w] = v[kMaxPlus];
  t.MaxMinusRotation[w] = v[kMaxMinus];
  t.CurrentRotation[w] = v[kRotation];
  t.CurrentAxis[w] = Low8(v[kAxis]);
}

constexpr std::array<std::string_view, 3> kOverviewEntries = {
    "count objects used..........",
    "view details................",
    "exit........................",
};

}  // namespace

void ObjectAttributesDialog() {
  Screen& screen = Sys().screen;
  TextScreen& text = screen.text;
  uint8_t w = 1;
  screen.TextMode(ScreenMode::Text80);
  text.ClrScr();
  Values values = Load(w);
  text.TextColor(kYellow);
  int16_t selection = 1;
  std::string notice;
  int key = 0;
  do {
    key = ShowRealRowsAndReadKey(kLabels, values, selection, notice);
    if (key == ' ') {
      // The three rotation rows are in radians and keep their fraction; the others end in integer
      // fields.
      const bool real = selection >= kMaxPlus && selection <= kRotation;
      if (const std::optional<Real> typed =
              EditSelectedRow(kLabels, selection, real ? RowStore::AsTyped : RowStore::Rounded, notice))
        values[static_cast<size_t>(selection)] = *typed;
    }
    // Row 1 chooses the object that is stored: with object 3 shown, typing 7 there and pressing
    // "+" writes the shown values to object 7 and loads object 8.
    w = Low8(values[kObject]);
    if (key == '+' || key == '-') {
      Store(w, values);
      // Eight-bit arithmetic wraps, so 255 steps up to 0 and 0 steps down to 255.
      w = static_cast<uint8_t>(key == '+' ? w + 1 : w - 1);
    }
    if (key == '+' || key == '-' || key == kKeyEscape) values = Load(w);
  } while (key != kKeyEscape);
  InitGraphics();
}

void ObjectsOverview() {
  Graphics& g = Sys().screen.gfx;
  InitGraphics();
  int16_t selection = 1;
  g.SetTextStyle(0, 0, 1);
  int key = 0;
  do {
    for (int n = 1; n <= static_cast<int>(kOverviewEntries.size()); ++n) {
      g.SetColor(n == selection ? kLightBlue : kYellow);
      g.OutTextXY(20, 25 * n, kOverviewEntries[static_cast<size_t>(n - 1)]);
    }
    g.SetBkColor(kBlack);
    key = Sys().ReadKey();
    MoveMenuCursor(selection, selection, selection, selection, key);
    if (key == '+' || key == ' ') {
      g.SetColor(kRed);
      if (selection == 1) g.OutTextXY(400, 20 * selection, std::to_string(Objects.ObjectCount));
      if (selection == 2) ObjectAttributesDialog();
      Beep();
    }
  } while (key != kKeyEscape);
  InitGraphics();
}

}  // namespace orb
