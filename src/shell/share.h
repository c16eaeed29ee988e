// Pictures to hand on: one turn of the model as an animated GIF, and the view as
// an SVG or PDF drawing, from the command line (turntable, drawing) and from the
// main loop (Shift+F11, Shift+F12).
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "machine/screen.h"
#include "platform/vector_drawing.h"
#include "services/numeric.h"

namespace orb {

inline constexpr int kTurnMinFrames = 2;
inline constexpr int kTurnMaxFrames = 360;
inline constexpr int kTurnMinSide = 16;
inline constexpr int kTurnMinDelay = 2;     // browsers show shorter delays as 10
inline constexpr int kTurnMaxDelay = 6000;  // a minute

struct TurnOptions {
  int frames = 36;
  int width = kScreenWidth;
  int height = kScreenHeight;
  bool filled = false;
  int delay_cs = 8;
  char axle = 0;  // 'x', 'y' or 'z' through the model's middle; 0: the model's own, else y
};

struct TurntableOptions {
  std::string model;
  std::string out;
  TurnOptions turn;
  bool force = false;  // an OUT that exists is replaced
};

struct DrawingLook {
  bool filled = false;   // the filled look, whatever the view's switch says
  bool white = false;    // black lines on white
  bool plotter = false;  // lines only, each once, in an order that keeps the pen's travel short
};

struct DrawingOptions {
  std::string model;
  std::string out;
  DrawingLook look;
  bool force = false;
};

// Bad input or an OUT that is not replaced: nothing is written.
inline constexpr int kShareRefused = 2;
// The file could not be written.
inline constexpr int kShareNotWritten = 4;

// "WxH" with W from kTurnMinSide to 640 and H from kTurnMinSide to 480; empty when
// it is one, else why not.
std::string ParseTurnSize(const std::string& text, int& width, int& height);

// The angle of one step of a turn of `frames` steps.
Real TurnStep(int frames);

// Turns the model in the program's state about its axle, chosen as TurnOptions.axle
// says, in `frames` equal steps on the machine set, whose screen shows what lies around
// the scene; the model's state is left turned.  Each frame is the screen as the main
// loop shows it after that many steps (the first: as it stands); at a size other than
// the screen's, the scene is cut around what any frame draws and scaled as thumbnails are.
std::vector<std::vector<uint8_t>> DrawTurnFrames(const TurnOptions& options, std::array<Rgb, 16>& palette);

// The view of the program's state as vector shapes, as RedrawScene draws it in the
// viewport in force: one closed shape per quad, in the order drawn.
VectorDrawing DrawView(const DrawingLook& look);

// Lines for a pen plotter: the quads' edges, each once, clipped to the page.
struct PenLine {
  VectorPoint a;
  VectorPoint b;
};
struct PenPlan {
  std::vector<std::vector<VectorPoint>> strokes;  // each drawn with the pen down
  double travel_drawn = 0;  // pen-up travel from the origin in the order the edges are drawn
  double travel = 0;        // the same in the strokes' order, never longer
};
std::vector<PenLine> ViewEdges();
PenPlan PlanPen(const std::vector<PenLine>& lines);

// orbitaliscope turntable and drawing: the exit status; errors on err.  Each runs on a
// headless machine of its own and leaves no platform set.
int RunTurntable(const TurntableOptions& options, std::ostream& err);
int RunDrawing(const DrawingOptions& options, std::ostream& err);

// Shift+F11 and Shift+F12 in the main loop: orbitaliscope-NNNN.gif (one turn of the
// model as it stands, about the current axle when one is set) and orbitaliscope-NNNN.svg
// (the view) in the current folder, as F12 names its screenshots; the file's name on
// the screen and on stderr.  The work is left as it was.
void WriteTurnBesideScreenshots();
void WriteDrawingBesideScreenshots();

}  // namespace orb
