#include "transform/texture_fill.h"

#include <utility>

#include "core/scene_store.h"
#include "platform/platform.h"
#include "services/numeric.h"

namespace orb {

void TextureFillQuad(uint16_t columns, uint16_t rows) {
  if (columns == 0 || rows == 0) return;  // no steps to take
  auto& qx = Scene.QuadX;
  auto& qy = Scene.QuadY;
  // The x and y lists are ordered each on its own.
  if (qx[1] > qx[2]) {
    std::swap(qx[1], qx[2]);
    std::swap(qx[3], qx[4]);
  }
  if (qy[1] > qy[4]) {
    std::swap(qy[1], qy[4]);
    std::swap(qy[2], qy[3]);
  }
  const Real cols = columns;
  const Real rws = rows;
  const Real dy_top = (qy[2] - qy[1]) / cols;
  const Real dx_top = (qx[2] - qx[1]) / cols;
  const Real dy_bottom = (qy[4] - qy[3]) / cols;
  const Real dx_bottom = (qx[3] - qx[4]) / cols;
  Real row_dy = (qy[4] - qy[1]) / rws;

  Real x_top = qx[1];
  Real y_top = qy[1];
  Real x_bottom = qx[4];
  Real y_bottom = qy[4];
  Real x = qx[1];
  Real y = qy[1];
  uint16_t count = 0;
  Graphics& g = Sys().screen.gfx;
  while (qx[2] > x_top) {
    const Real row_dx = (x_top - x_bottom) / rws;
    while (y_bottom > y) {
      if (++count > kTextureFillCap) return;
      g.PutPixel(RealToScreen16(x), RealToScreen16(y), count);
      x -= row_dx;
      y += row_dy;
    }
    // The pen starts the next column at the new top-edge y and the old top-edge x.
    y_top += dy_top;
    y_bottom -= dy_bottom;
    row_dy = (y_bottom - y_top) / rws;
    y = y_top;
    x = x_top;
    x_bottom += dx_bottom;
    x_top += dx_top;
  }
}

}  // namespace orb
