// Bitmap fonts built from the system's VGA console fonts at build time.
#pragma once

#include <cstdint>

namespace orb {

// 256 glyphs by character code (Latin-1), 8 rows of 8 bits, bit 7 leftmost.
extern const uint8_t kFont8x8[256][8];
// 256 glyphs by character code (Latin-1), 16 rows of 8 bits, bit 7 leftmost.
extern const uint8_t kFont8x16[256][16];

}  // namespace orb
