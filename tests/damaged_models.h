// Damaged copies of model files, as a user who downloads models meets them:
// bytes changed, inserted and cut, each copy made from a fixed seed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>

#include "model/file_io.h"

namespace orb::test {

// One to four damages of the bytes, the same for the same seed everywhere.
inline Bytes Damaged(Bytes b, uint32_t seed) {
  std::mt19937 rng(seed);
  auto below = [&rng](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
  const size_t damages = 1 + below(4);
  for (size_t d = 0; d < damages && !b.empty(); ++d) {
    const size_t at = below(b.size());
    switch (below(6)) {
      case 0:  // a byte changed
        b[at] = static_cast<uint8_t>(rng());
        break;
      case 1: {  // a few bytes put in
        Bytes extra(1 + below(16));
        for (uint8_t& x : extra) x = static_cast<uint8_t>(rng());
        b.insert(b.begin() + static_cast<long>(at), extra.begin(), extra.end());
        break;
      }
      case 2:  // cut short
        b.resize(at);
        break;
      case 3:  // a digit changed, as in a count
        for (size_t k = 0; k < b.size(); ++k) {
          uint8_t& c = b[(at + k) % b.size()];
          if (c >= '0' && c <= '9') {
            c = static_cast<uint8_t>('0' + below(10));
            break;
          }
        }
        break;
      case 4: {  // a piece repeated
        const size_t n = std::min(below(64) + 1, b.size() - at);
        const Bytes piece(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
        b.insert(b.begin() + static_cast<long>(below(b.size())), piece.begin(), piece.end());
        break;
      }
      default:  // a piece taken out
        b.erase(b.begin() + static_cast<long>(at),
                b.begin() + static_cast<long>(std::min(b.size(), at + 1 + below(64))));
        break;
    }
  }
  return b;
}

}  // namespace orb::test
