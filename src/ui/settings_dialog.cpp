/*
 * Lets the user edit the program's main settings as rows of numbers. TakeValues copies Scene and
 * two object fields into an array indexed by row, the loop changes that copy, and PutBack writes
 * the first ten rows to Scene after the loop. Escape therefore saves the accepted edits rather
 * than dropping them. A typed value passes two checks, the general one in EditSelectedRow and then
 * the row's own in Unusable.
 */
#include "ui/settings_dialog.h"

#include <array>
#include <string>
#include <string_view>

#include "core/object_table.h"
#include "core/scene_store.h"
#include "machine/colours.h"
#include "machine/keys.h"
#include "platform/platform.h"
#include "services/graphics_mode.h"
#include "services/numeric.h"
#include "services/timer.h"
#include "ui/row_list.h"

namespace orb {

namespace {

constexpr std::array<std::string_view, 12> kLabels = {
    "count of points (n)......",
    "perspective..............",
    "horizont (hh)............",
    "verticont(vh)............",
    "move value...............",
    "rotation(radian).........",
    "current axle x...........",
    "current axle y...........",
    "current axle z...........",
    "mouserotspeed x..........",
    "objn...",
    "objukaz...",
};

constexpr int kRows = static_cast<int>(kLabels.size());
// Numbered from 1 in label order, since the selection, the label and the value of a row share this
// number.
enum Row {
  kPointCount = 1,
  kPerspective,
  kHorizon,
  kVertical,
  kMove,
  kRotation,
  kAxleX,
  kAxleY,
  kAxleZ,
  kMouseSpeed,
  kObjectCount,
  kFirstStart
};

using Values = std::array<Real, kRows + 1>;  // rows 1 to 12

Values TakeValues() {
  Values v{};
  v[kPointCount] = Scene.PointCount;
  v[kPerspective] = Scene.Perspective;
  v[kHorizon] = Scene.HorizonY;
  v[kVertical] = Scene.VerticalX;
  v[kMove] = Scene.MoveStep;
  v[kRotation] = Scene.RotationStep;
  v[kAxleX] = Scene.AxleX;
  v[kAxleY] = Scene.AxleY;
  v[kAxleZ] = Scene.AxleZ;
  v[kMouseSpeed] = Scene.MouseRotSpeed;
  v[kObjectCount] = Objects.ObjectCount;
  v[kFirstStart] = Objects.ObjectStart[1];
  return v;
}

// Rows 11 and 12 are shown only.
void PutBack(const Values& v) {
  // An edited row still holds its fraction here, so a move step shown as 2.600 is stored as 3.
  Scene.PointCount = RealTo16(v[kPointCount]);
  Scene.Perspective = RealTo16(v[kPerspective]);
  Scene.HorizonY = RealTo16(v[kHorizon]);
  Scene.VerticalX = RealTo16(v[kVertical]);
  Scene.MoveStep = RealTo16(v[kMove]);
  Scene.RotationStep = v[kRotation];
  Scene.AxleX = RealTo16(v[kAxleX]);
  Scene.AxleY = RealTo16(v[kAxleY]);
  Scene.AxleZ = RealTo16(v[kAxleZ]);
  Scene.MouseRotSpeed = RealTo16(v[kMouseSpeed]);
}

// Why a typed value cannot be used by the rest of the program, or empty.  The
// rounded number and the 16 bits it stores must both be usable (the rows checked
// here are rounded, and their rounding fits in 32 bits).
std::string Unusable(int row, Real typed) {
  // Worked out only for the rows below, whose rounding fits.
  auto rounded = [&] { return static_cast<long>(RoundHalfEven(typed)); };
  auto stored = [&] { return static_cast<long>(RealTo16(typed)); };
  auto both = [&](auto usable) { return usable(rounded()) && usable(stored()); };
  // A number that is usable but whose 16 bits are not: out of their range.
  auto wrapped = [&](auto usable) { return usable(rounded()) && !usable(stored()); };
  switch (row) {
    case kPointCount:
      // 1 is the count LoadWholeModelWith gives an emptied model, so it is the lowest one allowed.
      if (!both([](long n) { return n >= 1 && n <= kMaxPoints + 1; }))
        return "the count of points must be 1 to " + std::to_string(kMaxPoints + 1) + ": it keeps its value";
      break;
    case kPerspective:
      // Tested first so that the message fits the cause: 40000 is above 0 but its 16 bits read as
      // -25536, while -5 falls through to the next line.
      if (wrapped([](long n) { return n > 0; })) return "too large: it keeps its value";
      if (!both([](long n) { return n > 0; })) return "the perspective must be above 0: it keeps its value";
      break;
    case kMouseSpeed:
      // 65536 is not 0 but its low 16 bits are, so it is refused as too large.
      if (wrapped([](long n) { return n != 0; })) return "too large: it keeps its value";
      if (!both([](long n) { return n != 0; })) return "the mouse speed must not be 0: it keeps its value";
      break;
    // The rotation step must stay out of the conversions above: it is not held to 32 bits and
    // could overflow long.
    default:
      break;
  }
  return {};
}

}  // namespace

void SettingsDialog() {
  Screen& screen = Sys().screen;
  TextScreen& text = screen.text;
  screen.TextMode(ScreenMode::Text80);
  text.ClrScr();
  Values values = TakeValues();
  Beep();
  text.TextColor(kYellow);
  int16_t selection = 1;
  std::string notice;
  int key = 0;
  do {
    key = ShowRealRowsAndReadKey(kLabels, values, selection, notice);
    if (key == '+' || key == ' ') {
      const RowStore store = selection == kRotation ? RowStore::AsTyped : RowStore::Rounded;
      if (const std::optional<Real> typed = EditSelectedRow(kLabels, selection, store, notice)) {
        notice = Unusable(selection, *typed);
        // A refused value leaves the row as it was, and the reason appears with the next drawing.
        if (notice.empty()) values[static_cast<size_t>(selection)] = *typed;
      }
    }
  } while (key != kKeyEscape);
  // Scene keeps its old values until this further key after Escape.
  Sys().ReadKey();
  PutBack(values);
  InitGraphics();
}

}  // namespace orb
