/*
 * Runs the drawing loop in which keys and mouse move a pen over a floor plan and place segments,
 * and turns the placed segments into upright quads for a file. MakerKind chooses the prompts, the
 * pen readout, the wait before placing and the function that writes the file, so one loop can
 * serve different makers. The pen and the values being typed live in MakerWork for a single run;
 * placed segments go to the shared Profile, from which the drawing and the writing take them. The
 * loop polls and does not wait for a key, so each pass redraws the moving parts.
 */
#include "model/simple_object_maker.h"

#include <string>

#include "core/scene_store.h"
#include "machine/colours.h"
#include "machine/keys.h"
#include "model/profile_store.h"
#include "platform/platform.h"
#include "services/cursor.h"
#include "services/graphics_mode.h"
#include "services/half_done.h"
#include "services/line_input.h"
#include "services/mouse_interface.h"
#include "services/move_keys.h"
#include "services/numeric.h"
#include "services/prompt_notice.h"
#include "services/timer.h"

namespace orb {

namespace {

constexpr int16_t kMakerMoveStep = 7;
constexpr int16_t kPenStartX = 10;
constexpr int16_t kPenStartY = 40;
constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;

// The height and base here are those of the next segment: PlaceSegment copies them into Profile,
// so a later change leaves placed segments as they were.
struct MakerWork {
  int16_t pen_x = kPenStartX;  // where the next segment ends
  int16_t pen_y = kPenStartY;
  int16_t start_x = kPenStartX;  // where it begins
  int16_t start_y = kPenStartY;
  bool PenUp = false;  // the start follows the pen
  int16_t height = 30;
  int16_t base = 1;
  int key = 0;
};

bool ConfirmLeave() {
  Screen& screen = Sys().screen;
  screen.TextMode(ScreenMode::Text80);
  screen.text.Write("Realy want to quit ?");
  screen.text.WriteLn();
  const char answer = ReadAnswer();
  InitGraphics();
  return answer == 'y';
}

void ShowPenReadout(const MakerWork& w) {
  Graphics& g = Sys().screen.gfx;
  g.SetColor(kYellow);
  g.OutTextXY(10, 400, std::to_string(w.pen_x));
  g.OutTextXY(70, 400, std::to_string(w.pen_y));
  g.SetColor(kBlack);
  // Sixteen black rows rub the numbers out again in the same pass, so the next readout is not
  // written over the old digits.
  for (int y = 395; y <= 410; ++y) g.Line(5, y, 120, y);
}

// The move keys that go across the floor plan; "a" and "z" have no effect here.
void MovePen(MakerWork& w) {
  if (const std::optional<MoveKeyStep> d = MoveKeyDisplacement(w.key, Scene.MoveStep)) {
    w.pen_x = Wrap16(w.pen_x + d->dx);
    w.pen_y = Wrap16(w.pen_y + d->dy);
  }
}

// A reply that is not a 16-bit whole number keeps the old value; gives why it was refused.
std::string ReadValue(int16_t& value) {
  const IntegersReply reply = ReadIntegersReply(1);
  if (!reply.values) return reply.refusal;
  value = (*reply.values)[0];
  return {};
}

// A refused value is said on the picture, under the prompt.
void SayValueRefused(const std::string& refusal) {
  if (!refusal.empty()) WriteRefusal(30, 70, refusal + ": it keeps its value");
}

void AskOnPicture(const char* prompt, int16_t& value) {
  Graphics& g = Sys().screen.gfx;
  g.SetColor(Scene.DrawColor);
  g.OutTextXY(30, 50, prompt + std::to_string(value));
  const std::string refusal = ReadValue(value);
  // DrawProfile clears the viewport and takes the prompt with it, so a refusal has to be written
  // after it.
  DrawProfile();
  SayValueRefused(refusal);
}

void AskBaseOnTextScreen(int16_t& base) {
  Screen& screen = Sys().screen;
  screen.TextMode(ScreenMode::Text80);
  screen.text.Write("enter null point z (now- ");
  screen.text.WriteInt(base);
  screen.text.Write(" )");
  screen.text.WriteLn();
  const std::string refusal = ReadValue(base);
  // Graphics mode must be back before the profile can be drawn, and the refusal comes last so that
  // the redraw does not wipe it.
  InitGraphics();
  DrawProfile();
  SayValueRefused(refusal);
}

// The store has room for kProfileSegments: one more is refused and nothing changes.
void RefuseSegment() {
  Graphics& g = Sys().screen.gfx;
  Beep();
  const int colour = g.color;
  g.SetColor(kYellow);
  g.OutTextXY(30, 70, "no room: " + std::to_string(kProfileSegments) + " segments are placed");
  g.SetColor(colour);
}

void PlaceSegment(MakerWork& w, uint16_t wait) {
  // A segment needs two slots, ProfileCount and the one after it. From a fresh start 100 segments
  // fill slots 1 to 200, so the segment limit is met long before the slot limit.
  if (Profile.ProfileSegment < 1 || Profile.ProfileSegment > kProfileSegments || Profile.ProfileCount < 1 ||
      Profile.ProfileCount + 1 > kProfileSlots) {
    RefuseSegment();
    return;
  }
  Graphics& g = Sys().screen.gfx;
  g.SetColor(kYellow);
  WaitHundredths(wait);
  const auto slot = static_cast<size_t>(Profile.ProfileCount);
  Profile.ProfileX[slot] = w.start_x;
  Profile.ProfileY[slot] = w.start_y;
  Profile.ProfileX[slot + 1] = w.pen_x;
  Profile.ProfileY[slot + 1] = w.pen_y;
  DrawProfileLine(w.start_x, w.start_y, w.pen_x, w.pen_y);
  // The next segment begins where this one ended, so placements in a row form a connected line.
  w.start_x = w.pen_x;
  w.start_y = w.pen_y;
  // Two slots for each segment keep the two counters in step: segment 3 gets slots 5 and 6.
  Profile.ProfileCount = static_cast<int16_t>(Profile.ProfileCount + 2);
  const auto s = static_cast<size_t>(Profile.ProfileSegment);
  Profile.ProfileHeight[s] = w.height;
  Profile.ProfileBase[s] = w.base;
  Profile.ProfileSegment = static_cast<int16_t>(Profile.ProfileSegment + 1);
  g.SetColor(kYellow);
}

}  // namespace

void RunObjectMaker(const MakerKind& kind) {
  const HalfDoneWork half_done;
  Graphics& g = Sys().screen.gfx;
  // Setting this and ProfileCount to 1 drops the earlier drawing; the old array contents stay but
  // are no longer counted.
  Profile.ProfileSegment = 1;
  g.SetBkColor(kBlack);
  g.ClearViewPort();
  MakerWork w;
  Scene.MoveStep = kMakerMoveStep;
  Profile.ProfileCount = 1;
  Beep();
  // The mouse starts where the pen does, so that the first reading does not make the pen jump.
  MouseSetPosition(kPenStartX, kPenStartY);

  for (;;) {
    // Escape is tested a pass late: the pass that read it runs to its end first. After a refusal
    // the next key replaces it, so the question is not repeated.
    if (w.key == kKeyEscape && ConfirmLeave()) return;
    // "~" stands for no key; none of the tests below matches it.
    w.key = Sys().KeyPressed() ? Sys().ReadKey() : '~';
    if (Scene.MouseOn) {
      MouseRead(Scene.MouseButtons, Scene.MouseX, Scene.MouseY);
      // With the mouse on, its position replaces the pen's at every pass, so a move key shifts the
      // pen for the current pass only.
      w.pen_x = Scene.MouseX;
      w.pen_y = Scene.MouseY;
      g.Line(w.start_x, w.start_y, w.pen_x, w.pen_y);  // in the colour the last pass ended with
    }
    DrawCursor(Scene.MouseX, Scene.MouseY, kYellow, Scene.DrawColor);
    if (kind.pen_readout) ShowPenReadout(w);
    MovePen(w);
    DrawCursor(Scene.MouseX, Scene.MouseY, kBlack, Scene.DrawColor);
    if (w.key == 'r') DrawProfile();
    if (w.key == 's') kind.write_file();
    // With the pen up the start travels along, so no line is pulled behind it and the next one can
    // begin elsewhere.
    if (w.PenUp) {
      w.start_x = w.pen_x;
      w.start_y = w.pen_y;
    }
    if (w.key == ']') w.PenUp = !w.PenUp;
    if (Scene.MouseButtons == kRightButton) w.PenUp = !w.PenUp;
    if (w.key == 'v' && kind.height_prompt) {
      AskOnPicture("enter high of sqiur (now- ", w.height);
      w.key = '~';
    }
    if (w.key == 'n') {
      if (kind.base_prompt_in_text) {
        AskBaseOnTextScreen(w.base);
        // A space is also a placing key, so this pass goes on to PlaceSegment with the base now in
        // force; the other prompt leaves "~", which does not place by itself.
        w.key = ' ';
      } else {
        AskOnPicture("enter null point z (now- ", w.base);
        w.key = '~';
      }
    }
    // The segment that would be placed flickers once.
    g.SetColor(kYellow);
    DrawProfileLine(w.start_x, w.start_y, w.pen_x, w.pen_y);
    g.SetColor(kBlack);
    DrawProfileLine(w.start_x, w.start_y, w.pen_x, w.pen_y);
    if (Scene.MouseButtons == kLeftButton) Beep();
    if (w.key == '+' || w.key == ' ' || Scene.MouseButtons == kLeftButton) PlaceSegment(w, kind.place_wait);
  }
}

// The drawn y becomes the model's z, and base and height give the model's y. A segment from (10,
// 40) to (60, 40) with base 1 and height 30 gives (10, 1, 40), (60, 1, 40), (60, 31, 40) and (10,
// 31, 40), going round the quad.
std::vector<FilePoint> SimpleObjectPoints() {
  const ProfileStore& p = Profile;
  std::vector<FilePoint> points;
  for (int i = 1, s = 1; i < PlacedSlotsEnd(); i += 2, ++s) {
    const int16_t base = p.ProfileBase[s];
    const int16_t top = Wrap16(base + p.ProfileHeight[s]);
    const int16_t x1 = p.ProfileX[i], z1 = p.ProfileY[i];
    const int16_t x2 = p.ProfileX[i + 1], z2 = p.ProfileY[i + 1];
    points.push_back({x1, base, z1});
    points.push_back({x2, base, z2});
    points.push_back({x2, top, z2});
    points.push_back({x1, top, z1});
  }
  return points;
}

void WriteSimpleObjectFile() {
  Graphics& g = Sys().screen.gfx;
  g.ClearViewPort();
  g.OutTextXY(20, 60, std::to_string(Profile.ProfileCount));
  g.OutTextXY(20, 120, "name of file");
  // The name must be set before the write, since WriteMakerFile takes it from Profile.
  Profile.MakerFileName = ReadName();
  WriteMakerFile(SimpleObjectPoints());
  DrawProfile();
}

void SimpleObjectMaker() {
  RunObjectMaker(MakerKind{});
}

}  // namespace orb
