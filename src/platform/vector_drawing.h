// Drawings of straight lines and polygons as SVG or PDF files, through cairo.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/screen.h"

namespace orb {

struct VectorPoint {
  double x = 0;
  double y = 0;
};

// A polyline or a closed polygon, stroked and perhaps filled; the first shape is drawn first.
struct VectorShape {
  std::vector<VectorPoint> points;
  bool closed = true;
  std::optional<Rgb> fill;
  Rgb stroke{255, 255, 255};
};

struct VectorDrawing {
  int width = 640;  // in pixels of the screen, which the file takes as points
  int height = 480;
  std::optional<Rgb> background;  // none: a transparent page
  double line_width = 1;
  bool round_joins = false;  // round caps and joins (a pen's), else square as pixels
  std::vector<VectorShape> shapes;
};

enum class VectorFormat { Svg, Pdf };

// The file's bytes; empty with `error` set when cairo fails.
std::vector<uint8_t> EncodeVectorDrawing(const VectorDrawing& drawing, VectorFormat format,
                                         std::string& error);

}  // namespace orb
