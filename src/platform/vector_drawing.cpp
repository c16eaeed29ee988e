/*
 * Renders a drawing into memory as an SVG or PDF file. Cairo hands the encoded bytes to a callback
 * that collects them in one vector, so no temporary file is involved. The page build calls the
 * encoder directly, while other builds reach it through an exported C entry.
 */
#include "platform/vector_drawing.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

namespace orb {

namespace {

// Cairo may deliver the file in several pieces; closure is the output vector, which must outlive
// the surface.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

void SetColour(cairo_t* cr, Rgb c) {
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

}  // namespace

static std::vector<uint8_t> EncodeWithCairo(const VectorDrawing& d, VectorFormat format, std::string& error) {
  std::vector<uint8_t> out;
  cairo_surface_t* surface = format == VectorFormat::Svg
                                 ? cairo_svg_surface_create_for_stream(Append, &out, d.width, d.height)
                                 : cairo_pdf_surface_create_for_stream(Append, &out, d.width, d.height);
  if (format == VectorFormat::Svg) cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
  cairo_t* cr = cairo_create(surface);
  cairo_rectangle(cr, 0, 0, d.width, d.height);
  cairo_clip(cr);
  if (d.background) {
    SetColour(cr, *d.background);
    cairo_paint(cr);
  }
  cairo_set_line_width(cr, d.line_width);
  cairo_set_line_cap(cr, d.round_joins ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_SQUARE);
  cairo_set_line_join(cr, d.round_joins ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
  for (const VectorShape& s : d.shapes) {
    // An empty shape has no points[0] to start the path from.
    if (s.points.empty()) continue;
    cairo_move_to(cr, s.points[0].x, s.points[0].y);
    for (size_t i = 1; i < s.points.size(); ++i) cairo_line_to(cr, s.points[i].x, s.points[i].y);
    if (s.closed) cairo_close_path(cr);
    if (s.fill) {
      SetColour(cr, *s.fill);
      // Preserving keeps the path for the stroke below; a plain fill would clear it. Stroking
      // second leaves the full line width visible over the fill.
      cairo_fill_preserve(cr);
    }
    SetColour(cr, s.stroke);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  // Finishing writes out what cairo still holds through Append, so out is complete, and late
  // failures show in the status, only after this call.
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = cairo_status_to_string(status);
    return {};
  }
  return out;
}

#ifdef __EMSCRIPTEN__
// The page's share module holds cairo itself.
std::vector<uint8_t> EncodeVectorDrawing(const VectorDrawing& drawing, VectorFormat format,
                                         std::string& error) {
  return EncodeWithCairo(drawing, format, error);
}
#endif

}  // namespace orb

#ifndef __EMSCRIPTEN__
// The entry of the drawings' module, orbitaliscope-drawing.so, which the program opens
// for a drawing only, so that nothing else it does loads cairo and what cairo loads.
extern "C" __attribute__((visibility("default"))) void orb_drawing_module_encode(
    const orb::VectorDrawing& drawing, orb::VectorFormat format, std::vector<uint8_t>& out,
    std::string& error) {
  // Replaces whatever out held; on failure it becomes empty, and error is written only then.
  out = orb::EncodeWithCairo(drawing, format, error);
}
#endif
