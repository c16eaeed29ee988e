#include "model/point_editor.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/object_table.h"
#include "core/renderer.h"
#include "core/scene_store.h"
#include "machine/colours.h"
#include "machine/keys.h"
#include "platform/platform.h"
#include "services/line_input.h"
#include "services/move_keys.h"
#include "services/numeric.h"
#include "services/prompt_notice.h"
#include "transform/object_move.h"
#include "transform/object_range.h"

namespace orb {

namespace {

// Away from the axle coordinate a by step (outwards), or towards it.
int16_t Stretched(int16_t v, int16_t a, int16_t step, bool outwards) {
  if (v == a) return v;
  const bool above = v > a;
  return Wrap16(above == outwards ? v + step : v - step);
}

// The slot of a typed point number, or the old selection, said under the prompt,
// when the reply is not a number or names no point of the model.
int SelectedByNumber(int c, int selected) {
  Graphics& g = Sys().screen.gfx;
  g.SetColor(kYellow);
  g.OutTextXY(20, 350, "Point number ?");
  const std::optional<int32_t> n = ReadWholeNumber();
  if (!n) {
    WriteRefusal(20, 365, "not a whole number: the point stays selected");
    return selected;
  }
  const long slot = static_cast<long>(Objects.ObjectStart[static_cast<size_t>(c)]) + *n;
  if (InModel(slot)) return static_cast<int>(slot);
  WriteRefusal(20, 365, "no point " + std::to_string(*n) + " in the model: the point stays selected");
  return selected;
}

}  // namespace

void MovePointByKey(int key, int16_t& x, int16_t& y, int16_t& z) {
  if (const std::optional<MoveKeyStep> d = MoveKeyDisplacement(key, Scene.MoveStep)) {
    x = Wrap16(x + d->dx);
    y = Wrap16(y + d->dy);
    z = Wrap16(z + d->dz);
  }
}

void CentreObjectAxis(int c) {
  if (!NamesObject(c)) return;
  int16_t min_x = 32767, min_y = 32767, min_z = 32767;
  int16_t max_x = -32767, max_y = -32767, max_z = -32767;
  const SlotRange slots = ObjectSlots(c);
  for (int i = slots.first; i < slots.end; ++i) {
    min_x = std::min(min_x, Scene.PointX[i]);
    min_y = std::min(min_y, Scene.PointY[i]);
    min_z = std::min(min_z, Scene.PointZ[i]);
    max_x = std::max(max_x, Scene.PointX[i]);
    max_y = std::max(max_y, Scene.PointY[i]);
    max_z = std::max(max_z, Scene.PointZ[i]);
  }
  // The sum is taken wide enough not to overflow; the halving rounds toward zero.
  auto centre = [](int16_t lo, int16_t hi) { return static_cast<int16_t>((int32_t{lo} + int32_t{hi}) / 2); };
  const size_t k = static_cast<size_t>(c);
  Objects.AxisPosX[k] = centre(min_x, max_x);
  Objects.AxisPosY[k] = centre(min_y, max_y);
  Objects.AxisPosZ[k] = centre(min_z, max_z);
}

void StretchObjectByKey(int key, int c, int16_t step, int16_t ax, int16_t ay) {
  if (key != 's' && key != 'd' && key != 'e' && key != 'x') return;
  const SlotRange slots = ObjectSlots(c);
  for (int i = slots.first; i < slots.end; ++i) {
    if (key == 's' || key == 'd') Scene.PointX[i] = Stretched(Scene.PointX[i], ax, step, key == 's');
    if (key == 'e' || key == 'x') Scene.PointY[i] = Stretched(Scene.PointY[i], ay, step, key == 'e');
  }
}

void PointEditor() {
  const int c = Objects.CurrentObject;
  if (RefuseWithoutObject(c)) {
    KeepKeysUntilEscape();
    return;
  }
  const size_t k = static_cast<size_t>(c);
  int selected = Objects.ObjectStart[k];
  if (!InModel(selected)) {
    SayObjectRefused(c, "starts outside the model");
    KeepKeysUntilEscape();
    return;
  }
  RedrawScene();
  Graphics& g = Sys().screen.gfx;
  int key = 0;
  do {
    key = Sys().ReadKey();
    g.ClearDevice();
    // A newly selected point is taken as it stands, not given the old one's coordinates.
    if (key == 'p') selected = SelectedByNumber(c, selected);
    int16_t x = Scene.PointX[selected];
    int16_t y = Scene.PointY[selected];
    int16_t z = Scene.PointZ[selected];
    MovePointByKey(key, x, y, z);
    Scene.PointX[selected] = x;
    Scene.PointY[selected] = y;
    Scene.PointZ[selected] = z;
    RedrawThroughObject(c);
    // The centre and the stretch show at the next key.
    if (key == 'c') CentreObjectAxis(c);
    StretchObjectByKey(key, c, Scene.MoveStep, Objects.AxisPosX[k], Objects.AxisPosY[k]);
  } while (key != kKeyEscape);
}

}  // namespace orb
