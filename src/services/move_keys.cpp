/*
 * Turns a move key into a displacement along a single axis, the other two staying 0.
 */
#include "services/move_keys.h"

#include "services/numeric.h"

namespace orb {

std::optional<MoveKeyStep> MoveKeyDisplacement(int key, int16_t d) {
  // The negation is done as int: -32768 becomes 32768, which wraps to -32768 again.
  const int16_t back = Wrap16(-d);
  switch (key) {
    case 'k':
      return MoveKeyStep{d, 0, 0};
    case 'j':
      return MoveKeyStep{back, 0, 0};
    case 'i':
      return MoveKeyStep{0, back, 0};
    case 'm':
      return MoveKeyStep{0, d, 0};
    case 'a':
      return MoveKeyStep{0, 0, d};
    case 'z':
      return MoveKeyStep{0, 0, back};
    default:
      return std::nullopt;
  }
}

}  // namespace orb
