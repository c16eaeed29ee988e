/*
 * Fills the scene's point slots from slot 1 with computed shapes, four slots to a quad in the
 * surface and the terrain. The generators overwrite what the slots held and leave Scene.PointCount
 * alone, so the caller has to set it to match.
 */
#include "transform/generators.h"

#include <array>
#include <cmath>
#include <numbers>

#include "core/scene_store.h"
#include "services/numeric.h"

namespace orb {

namespace {
void Store(int slot, SurfaceXyz p) {
  Scene.PointX[slot] = p.x;
  Scene.PointY[slot] = p.y;
  Scene.PointZ[slot] = p.z;
}
}  // namespace

// The state must not be 0, since the shifts would then give 0 for ever. It advances even when n is
// 0.
unsigned RandomSource::Next(unsigned n) {
  // xorshift32: uniform enough for terrains, the same sequence in every run.
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  // Scales the 32-bit state to the range by its high part: state 0x80000000 with n = 100 gives 50.
  return n == 0 ? 0 : static_cast<unsigned>((static_cast<uint64_t>(state) * n) >> 32);
}

// u = v = 0 gives (320, 140, 50); z runs from -50 to 150.
SurfaceXyz SurfacePoint(float v, float u) {
  const Real su = std::sin(static_cast<Real>(u));
  const Real cu = std::cos(static_cast<Real>(u));
  const Real sv = std::sin(static_cast<Real>(v));
  const Real cv = std::cos(static_cast<Real>(v));
  return {RealTo16(320 - 100 * su * sv), RealTo16(240 - 100 * cu * cv), RealTo16(50 + 100 * su)};
}

void GenerateSurface() {
  const float dv = 0.628f;
  const float du = static_cast<float>(std::numbers::pi / 10);
  const float two_pi = static_cast<float>(2 * std::numbers::pi);
  int i = 1;
  // The limit lies just under 2 pi so that rounding in the float sum cannot add a row: 20 values
  // of u by 11 of v fill slots 1 to 880.
  for (float u = 0; u < 6.28f; u = u + du) {
    for (float v = 0; v < two_pi; v = v + dv) {
      const float u2 = u + du;
      const float v2 = v + dv;
      Store(i, SurfacePoint(v, u));
      Store(i + 1, SurfacePoint(v, u2));
      Store(i + 2, SurfacePoint(v2, u2));
      Store(i + 3, SurfacePoint(v2, u));
      i += 4;
    }
  }
}

void GenerateTerrain() {
  std::array<int, 2000> TerrainHeights{};
  // Heights are 200 to 299. Random runs on between calls, so a second terrain in the same run
  // differs.
  for (int& h : TerrainHeights) h = 200 + static_cast<int>(Random.Next(100));
  auto node = [&](int p, int r) {
    return SurfaceXyz{static_cast<int16_t>(1 + 100 * p), static_cast<int16_t>(TerrainHeights[15 * r + p]),
                      static_cast<int16_t>(1 + 100 * r)};
  };
  int i = 1;
  for (int p = 0; p <= 14; ++p) {
    for (int r = 0; r <= 14; ++r) {
      Store(i, node(p, r));
      Store(i + 1, node(p, r + 1));
      Store(i + 2, node(p + 1, r));
      Store(i + 3, node(p + 1, r + 1));
      i += 4;
    }
  }
}

void GenerateMesh() {
  // Fifty passes fill slots 1 to 100; k = 0 stores (1, 2, 2) and (6, 1, 6).
  for (int k = 0; k <= 49; ++k) {
    const int a = 1 + 4 * k;
    const int c = 1 + 3 * k;
    Store(2 * k + 1, {static_cast<int16_t>(a), RealTo16(a + RoundHalfEven(std::cos(static_cast<Real>(c)))),
                      static_cast<int16_t>(a + c)});
    Store(2 * k + 2, {static_cast<int16_t>(a + 5), static_cast<int16_t>(c), static_cast<int16_t>(c + 5)});
  }
}

}  // namespace orb
