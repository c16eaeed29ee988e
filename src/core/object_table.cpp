/*
 * Bounds an object's slots by its successor's start, or by PointCount when k has no successor.
 */
#include "core/object_table.h"

#include <algorithm>

#include "core/scene_store.h"

namespace orb {

int ObjectEnd(int k) {
  const int end_of_model = Scene.PointCount;
  if (k < 1 || k >= Objects.ObjectCount) return end_of_model;
  return std::clamp(static_cast<int>(Objects.ObjectStart[static_cast<size_t>(k) + 1]), 1, end_of_model);
}

}  // namespace orb
