// The profile store the two object makers draw into: segment s runs from slot
// 2s - 1 to slot 2s and keeps the height and base it was placed with.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/main_file.h"

namespace orb {

inline constexpr int kProfileSlots = 1000;
inline constexpr int kProfileSegments = 100;

struct ProfileStore {
  int16_t ProfileCount = 0;    // the next free slot; 1 = no segment placed
  int16_t ProfileSegment = 0;  // the number the next segment gets
  int16_t ProfileScale = 0;    // profile to screen divisor; start-up makes it 1
  std::array<int16_t, kProfileSlots + 1> ProfileX{};
  std::array<int16_t, kProfileSlots + 1> ProfileY{};
  std::array<int16_t, kProfileSegments + 1> ProfileHeight{};
  std::array<int16_t, kProfileSegments + 1> ProfileBase{};
  std::string MakerFileName;  // the name typed for the last file a maker wrote

  bool operator==(const ProfileStore&) const = default;
};

inline ProfileStore Profile;

// One past the last slot of the placed segments, held within the room for them.
int PlacedSlotsEnd();

// A profile coordinate on the screen.  A scale of 0 is taken as 1.
int ProfileToScreen(int v);

// The segment from (x1, y1) to (x2, y2) in profile coordinates, in the colour in force.
void DrawProfileLine(int x1, int y1, int x2, int y2);

// Clears the viewport and draws every placed segment in DrawColor.
void DrawProfile();

// Writes the points as a main file named MakerFileName; a failure is reported.
void WriteMakerFile(const std::vector<FilePoint>& points);

}  // namespace orb
