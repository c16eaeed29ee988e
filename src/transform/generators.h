// Built-in geometry: a closed surface, a random terrain and a small test strip.
#pragma once

#include <cstdint>

namespace orb {

struct SurfaceXyz {
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
};

// Pseudo-random whole numbers 0 .. n - 1 from the same start in every run.
struct RandomSource {
  uint32_t state = 0x2545F491u;
  unsigned Next(unsigned n);
};

inline RandomSource Random;

SurfaceXyz SurfacePoint(float v, float u);
void GenerateSurface();
void GenerateTerrain();
void GenerateMesh();

}  // namespace orb
