// The six move keys shared by the commands that move something by a step:
// "k" right, "j" left, "i" up, "m" down, "a" away, "z" nearer.
#pragma once

#include <cstdint>
#include <optional>

namespace orb {

struct MoveKeyStep {
  int16_t dx = 0;
  int16_t dy = 0;
  int16_t dz = 0;
};

// The displacement a move key gives with the step d (a step back wraps to 16
// bits); nullopt for any other key.
std::optional<MoveKeyStep> MoveKeyDisplacement(int key, int16_t d);

}  // namespace orb
