// The point store that holds the model and the view state every part of the
// program shares.  Slots are numbered from 1; index 0 is never used.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "services/numeric.h"

namespace orb {

inline constexpr int kMaxPoints = 3000;
inline constexpr size_t kMainFileNameCapacity = 30;
inline constexpr size_t kPathCapacity = 255;

// One entry per slot of the point store, slot 0 unused.
template <typename T>
using PointArray = std::array<T, kMaxPoints + 1>;

// Everything of the scene store but the point store's five arrays: the count, the
// view, the switches, the readings and the names.  The undo history keeps it apart
// from the arrays.
struct SceneFields {
  // One more than the number of points: the model is slots 1 to PointCount - 1.
  int16_t PointCount = 1;

  // View state.
  int16_t Perspective = 500;
  int16_t HorizonY = 220;
  int16_t VerticalX = 320;
  int16_t MoveStep = 15;
  Real RotationStep = 0.1;
  int16_t AxleX = 320;
  int16_t AxleY = 240;
  int16_t AxleZ = -500;
  int16_t ActiveAxle = 2;
  int16_t MouseRotSpeed = 0;
  int16_t DrawColor = 14;
  int16_t MoveDX = 0;
  int16_t MoveDY = 0;
  int16_t MoveDZ = 0;

  // Switches.
  bool ObjectMode = false;
  bool TexturesOn = false;
  bool MenuVisible = false;
  bool UseCurrentAxle = false;
  bool MoveAxleWithModel = false;
  bool MouseOn = false;
  bool UseConfigFile = false;

  // Corners of the quad being drawn, entries 1 to 4.
  std::array<int16_t, 5> QuadX{};
  std::array<int16_t, 5> QuadY{};
  bool PointsMoved = false;
  unsigned char LastKey = 0;
  int16_t MouseButtons = 0;
  int16_t MouseX = 0;
  int16_t MouseY = 0;
  std::string MainFileName;
  char DataDirDrive = 0;
  std::string DataDirPath;

  bool operator==(const SceneFields&) const = default;
};

struct SceneState : SceneFields {
  static constexpr int MaxPoints = kMaxPoints;

  // The point store, slots 1 to MaxPoints.
  PointArray<int16_t> PointX{};
  PointArray<int16_t> PointY{};
  PointArray<int16_t> PointZ{};
  PointArray<float> PointRadius{};
  PointArray<float> PointAngle{};

  bool operator==(const SceneState&) const = default;
};

inline SceneState Scene;

// Allocates the five arrays of the store; they start cleared.
void AllocatePointStore();

// Assigns a text field, cut to its capacity.
inline void AssignCapped(std::string& field, const std::string& value, size_t capacity) {
  field = value.substr(0, capacity);
}

}  // namespace orb
