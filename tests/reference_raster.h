// The painter's lines and polygon fill, the projection and the polar rebuild
// as they were before their fast paths: the reference the fast code is
// compared against, pixel for pixel and value for value.
#pragma once

#include <cstdint>

#include "core/renderer.h"
#include "machine/graphics.h"

namespace orb::ref {

double RoundHalfEven(double v);
int16_t RealTo16(double v);
int16_t RealToScreen16(double v);

// Graphics::Line and Graphics::FillPoly on g's picture, viewport and colours.
void Line(Graphics& g, int x1, int y1, int x2, int y2);
void FillPoly(Graphics& g, const PolyPoint* points, int count);

// ProjectPoint from the current view state.
ScreenPoint ProjectPoint(int m);

// The plane coordinates RecomputeFromPolar writes, without its redraw.
void RebuildFromPolar();

}  // namespace orb::ref
