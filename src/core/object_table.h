// The object table: runs of consecutive slots of the point store, each with
// its own axle point, axle direction and attributes.  Objects are 1 to 255.
#pragma once

#include <array>
#include <cstdint>

#include "services/numeric.h"

namespace orb {

inline constexpr int kMaxObjects = 255;

struct ObjectTable {
  // Entry kMaxObjects + 1 exists so that the end of object 255 can be read like any other.
  std::array<uint16_t, kMaxObjects + 2> ObjectStart{};
  uint8_t ObjectCount = 0;
  uint8_t CurrentObject = 0;
  std::array<uint8_t, kMaxObjects + 1> AxisXOn{};
  std::array<uint8_t, kMaxObjects + 1> AxisYOn{};
  std::array<uint8_t, kMaxObjects + 1> AxisZOn{};
  std::array<int16_t, kMaxObjects + 1> AxisPosX{};
  std::array<int16_t, kMaxObjects + 1> AxisPosY{};
  std::array<int16_t, kMaxObjects + 1> AxisPosZ{};
  std::array<Real, kMaxObjects + 1> MaxPlusRotation{};
  std::array<Real, kMaxObjects + 1> MaxMinusRotation{};
  std::array<Real, kMaxObjects + 1> CurrentRotation{};
  std::array<uint8_t, kMaxObjects + 1> CurrentAxis{};

  bool operator==(const ObjectTable&) const = default;
};

inline ObjectTable Objects;

// First slot after object k: the next object's start, or the end of the model
// for the last object.  Always within 1 .. PointCount.
int ObjectEnd(int k);

}  // namespace orb
