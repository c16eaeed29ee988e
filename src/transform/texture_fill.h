// The striped fill of a projected quad: column lines from the top edge to the
// bottom edge, each pixel coloured by the count of pixels drawn before it.
#pragma once

#include <cstdint>

namespace orb {

inline constexpr int kTextureFillCap = 6000;

// Fills the quad in QuadX, QuadY (reordered in place) with `columns` column lines of
// about `rows` pixels each; both must be positive.  At most kTextureFillCap pixels.
void TextureFillQuad(uint16_t columns, uint16_t rows);

}  // namespace orb
