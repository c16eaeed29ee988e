/*
 * Gathers the shared state of the scene, objects, axle, profile, menu and screen into one JSON
 * object and writes it out as text. StateDump reads the live globals through references, so the
 * result shows them as they are at the call. WriteStateDump serialises that object completely
 * before it opens the file, and reports failure both on stderr and in its result.
 */
#include "shell/state_dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/object_table.h"
#include "core/renderer.h"
#include "core/scene_store.h"
#include "model/main_file.h"
#include "model/profile_store.h"
#include "platform/platform.h"
#include "shell/window_title.h"
#include "transform/polar.h"
#include "ui/command_list.h"

namespace orb {

namespace {

// Entries first..last of an array, as a JSON array.
template <typename A>
nlohmann::json Slots(const A& a, size_t first, size_t last) {
  nlohmann::json out = nlohmann::json::array();
  // Both ends are included and the tables count from 1, so JSON index 0 holds a[1]: Slots(QuadX,
  // 1, 4) gives four entries.
  for (size_t i = first; i <= last; ++i) out.push_back(a[i]);
  return out;
}

const char* ModeName(ScreenMode m) {
  switch (m) {
    case ScreenMode::Graphics:
      return "graphics";
    case ScreenMode::Text80:
      return "text80";
    case ScreenMode::Text40:
      return "text40";
  }
  // Reached only by a value outside the enumerators.
  return "graphics";
}

}  // namespace

nlohmann::json StateDump() {
  nlohmann::json j;
  const SceneState& s = Scene;
  j["PointCount"] = s.PointCount;
  j["MaxPoints"] = kMaxPoints;
  // The whole table is written whatever PointCount is, so the array's length stays the same from
  // dump to dump; PointCount tells how many entries are in use.
  j["PointX"] = Slots(s.PointX, 1, kMaxPoints);
  j["PointY"] = Slots(s.PointY, 1, kMaxPoints);
  j["PointZ"] = Slots(s.PointZ, 1, kMaxPoints);
  j["PointRadius"] = Slots(s.PointRadius, 1, kMaxPoints);
  j["PointAngle"] = Slots(s.PointAngle, 1, kMaxPoints);
  j["Perspective"] = s.Perspective;
  j["HorizonY"] = s.HorizonY;
  j["VerticalX"] = s.VerticalX;
  j["MoveStep"] = s.MoveStep;
  j["RotationStep"] = s.RotationStep;
  j["AxleX"] = s.AxleX;
  j["AxleY"] = s.AxleY;
  j["AxleZ"] = s.AxleZ;
  j["ActiveAxle"] = s.ActiveAxle;
  j["MouseRotSpeed"] = s.MouseRotSpeed;
  j["DrawColor"] = s.DrawColor;
  j["MoveDX"] = s.MoveDX;
  j["MoveDY"] = s.MoveDY;
  j["MoveDZ"] = s.MoveDZ;
  j["ObjectMode"] = s.ObjectMode;
  j["TexturesOn"] = s.TexturesOn;
  j["MenuVisible"] = s.MenuVisible;
  j["UseCurrentAxle"] = s.UseCurrentAxle;
  j["MoveAxleWithModel"] = s.MoveAxleWithModel;
  j["MouseOn"] = s.MouseOn;
  j["UseConfigFile"] = s.UseConfigFile;
  j["QuadX"] = Slots(s.QuadX, 1, 4);
  j["QuadY"] = Slots(s.QuadY, 1, 4);
  j["PointsMoved"] = s.PointsMoved;
  j["LastKey"] = s.LastKey;
  j["MouseButtons"] = s.MouseButtons;
  j["MouseX"] = s.MouseX;
  j["MouseY"] = s.MouseY;
  j["MainFileName"] = s.MainFileName;
  // A zero drive becomes an empty string, not a string holding a NUL character; 'c' becomes "c".
  j["DataDirDrive"] = s.DataDirDrive == 0 ? std::string() : std::string(1, s.DataDirDrive);
  j["DataDirPath"] = s.DataDirPath;

  const ObjectTable& t = Objects;
  j["ObjectCount"] = t.ObjectCount;
  j["CurrentObject"] = t.CurrentObject;
  j["ObjectStart"] = Slots(t.ObjectStart, 1, kMaxObjects);
  j["AxisXOn"] = Slots(t.AxisXOn, 1, kMaxObjects);
  j["AxisYOn"] = Slots(t.AxisYOn, 1, kMaxObjects);
  j["AxisZOn"] = Slots(t.AxisZOn, 1, kMaxObjects);
  j["AxisPosX"] = Slots(t.AxisPosX, 1, kMaxObjects);
  j["AxisPosY"] = Slots(t.AxisPosY, 1, kMaxObjects);
  j["AxisPosZ"] = Slots(t.AxisPosZ, 1, kMaxObjects);
  j["MaxPlusRotation"] = Slots(t.MaxPlusRotation, 1, kMaxObjects);
  j["MaxMinusRotation"] = Slots(t.MaxMinusRotation, 1, kMaxObjects);
  j["CurrentRotation"] = Slots(t.CurrentRotation, 1, kMaxObjects);
  j["CurrentAxis"] = Slots(t.CurrentAxis, 1, kMaxObjects);

  j["RotationPlane"] = Axle.RotationPlane;
  j["PivotA"] = Axle.PivotA;
  j["PivotB"] = Axle.PivotB;
  j["AppendStart"] = MainFile.AppendStart;
  j["CommandListSelection"] = CommandListMenu.CommandListSelection;

  const ProfileStore& p = Profile;
  j["ProfileCount"] = p.ProfileCount;
  j["ProfileSegment"] = p.ProfileSegment;
  j["ProfileScale"] = p.ProfileScale;
  j["ProfileX"] = Slots(p.ProfileX, 1, kProfileSlots);
  j["ProfileY"] = Slots(p.ProfileY, 1, kProfileSlots);
  j["ProfileHeight"] = Slots(p.ProfileHeight, 1, kProfileSegments);
  j["ProfileBase"] = Slots(p.ProfileBase, 1, kProfileSegments);
  j["MakerFileName"] = p.MakerFileName;

  const Screen& screen = Sys().screen;
  // Must come before Title() is read, so that the dump holds the title brought up to date.
  CatchUpWorkTitle();
  j["Title"] = Sys().Title();
  j["beeps"] = Sys().ToneCount();
  j["redraws"] = Renderer.Redraws;
  nlohmann::json sc;
  sc["mode"] = ModeName(screen.mode);
  nlohmann::json rows = nlohmann::json::array();
  // Text rows count from 1. In graphics mode the array stays empty, but the "text" key is still
  // there.
  if (screen.mode != ScreenMode::Graphics) {
    for (int r = 1; r <= kTextRows; ++r) rows.push_back(screen.text.RowText(r));
  }
  sc["text"] = rows;
  sc["background"] = screen.gfx.bk_color;
  sc["color"] = screen.gfx.color;
  sc["fill"] = screen.gfx.fill_color;
  const Viewport& v = screen.gfx.viewport;
  sc["viewport"] = {v.x1, v.y1, v.x2, v.y2};
  j["screen"] = sc;
  return j;
}

bool WriteStateDump(const std::string& path) {
  // Bytes that are not valid UTF-8, as a file name may hold, are replaced; the library's default
  // handler would throw instead.
  const std::string text = StateDump().dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // Cleared so that the message below cannot report an error left by an earlier call.
  errno = 0;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  bool ok = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // fclose stands first so that it runs even after a short write. Buffered data may reach the disk
  // only here, so a failed close counts as a failed write.
  if (out != nullptr) ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "orbitaliscope: cannot write the state dump %s: %s\n", path.c_str(),
                 errno != 0 ? std::strerror(errno) : "write failed");
  }
  return ok;
}

}  // namespace orb
