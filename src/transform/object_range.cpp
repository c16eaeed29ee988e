/*
 * Turns an object number into a range of point slots and handles numbers that name no object. The
 * object modes call RefuseWithoutObject first and, when it gives true, KeepKeysUntilEscape.
 */
#include "transform/object_range.h"

#include <algorithm>
#include <string>

#include "core/object_table.h"
#include "core/scene_store.h"
#include "machine/keys.h"
#include "platform/platform.h"

namespace orb {

namespace {
// Below the entries of the Edit and Object menus, inside their box.
constexpr int kRefusalX = 120;
constexpr int kRefusalY = 275;
}  // namespace

bool NamesObject(int k) {
  return k >= 1 && k <= Objects.ObjectCount;
}

// A start below 1 is raised to 1, and an end before the start becomes the start, so loops over the
// range simply do not run.
SlotRange ObjectSlots(int k) {
  if (!NamesObject(k)) return {};
  const int first = std::max<int>(1, Objects.ObjectStart[static_cast<size_t>(k)]);
  return {first, std::max(first, ObjectEnd(k))};
}

bool InModel(long i) {
  return i >= 1 && i < Scene.PointCount;
}

void SayObjectRefused(int k, const char* why) {
  Sys().screen.gfx.OutTextXY(kRefusalX, kRefusalY, " object " + std::to_string(k) + " " + why + " ");
}

bool RefuseWithoutObject(int k) {
  if (NamesObject(k)) return false;
  SayObjectRefused(k, "does not exist");
  return true;
}

void KeepKeysUntilEscape() {
  while (Sys().ReadKey() != kKeyEscape) {
  }
}

}  // namespace orb
