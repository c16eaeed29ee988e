// Number rules shared by the whole program.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace orb {

// Scalar reals of the program (about 12 significant digits are kept).
using Real = double;

// Nearest integer, a half going to the even neighbour, for |v| <= 2^51.  Adding
// 1.5 * 2^52 puts v where the doubles are the whole numbers, so the addition
// itself rounds (to nearest, ties to even; 1.5 * 2^52 is even), and taking it
// away again is exact.  Gives +0 for -0.
inline double RoundHalfEvenSmall(double v) {
  constexpr double kShift = 0x1.8p52;
  return (v + kShift) - kShift;
}

// Nearest integer, a half going to the even neighbour.
inline double RoundHalfEven(double v) {
  if (std::fabs(v) <= 0x1p51) return v == 0 ? v : RoundHalfEvenSmall(v);
  // Larger magnitudes, infinities and NaN.
  double r = std::floor(v);
  double diff = v - r;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  return r;
}

// A whole number stored in a 16-bit signed field: two's complement wrap.
inline int16_t Wrap16(long v) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(v)));
}

// A real stored in a 16-bit signed field: rounded half to even, then wrapped.
inline int16_t RealTo16(double v) {
  if (std::fabs(v) < 0x1p30) return Wrap16(static_cast<long>(RoundHalfEvenSmall(v)));
  if (!std::isfinite(v)) return 0;
  double r = RoundHalfEven(v);
  if (r > 1e15 || r < -1e15)
    return r > 0 ? std::numeric_limits<int16_t>::max() : std::numeric_limits<int16_t>::min();
  return Wrap16(static_cast<long>(r));
}

// A real stored in a 4-byte float field: the nearest float, held at the largest
// float of its sign beyond the float range (a plain conversion is undefined there).
inline float RealToFloat(double v) {
  constexpr float kLargest = std::numeric_limits<float>::max();
  if (v > kLargest) return kLargest;
  if (v < -kLargest) return -kLargest;
  return static_cast<float>(v);
}

// A real held in a 16-bit screen coordinate: rounded half to even, held within the 16-bit range.
inline int16_t RealToScreen16(double v) {
  if (std::isnan(v)) return 0;
  double r = RoundHalfEven(v);
  if (r > 32767.0) return 32767;
  if (r < -32768.0) return -32768;
  return static_cast<int16_t>(r);
}

}  // namespace orb
