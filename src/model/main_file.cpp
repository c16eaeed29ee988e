#include "model/main_file.h"

#include "core/scene_store.h"
#include "platform/platform.h"
#include "services/graphics_mode.h"
#include "services/line_input.h"
#include "services/timer.h"

namespace orb {

namespace {

constexpr int kLightGreen = 10;
constexpr int kLightBlue = 9;
constexpr int kLightRed = 12;

}  // namespace

void ReportFileProblem(const std::string& first, const std::string& second) {
  TextScreen& text = Sys().screen.text;
  const int old = text.fg;
  text.TextColor(kLightRed);
  text.Write(first);
  text.WriteLn();
  if (!second.empty()) {
    text.Write(second);
    text.WriteLn();
  }
  text.Write("press a key");
  text.WriteLn();
  text.TextColor(old);
  Sys().ReadKey();
}

std::vector<FilePoint> ModelPoints() {
  std::vector<FilePoint> points;
  for (int k = 1; k <= Scene.PointCount - 1 && k <= kMaxPoints; ++k) {
    points.push_back({Scene.PointX[k], Scene.PointY[k], Scene.PointZ[k]});
  }
  return points;
}

void StorePoints(int first, const std::vector<FilePoint>& points) {
  for (size_t k = 0; k < points.size(); ++k) {
    const size_t slot = static_cast<size_t>(first) + k;
    Scene.PointX[slot] = points[k].x;
    Scene.PointY[slot] = points[k].y;
    Scene.PointZ[slot] = points[k].z;
  }
}

MainFileData ParseMainFile(const Bytes& bytes) {
  MainFileData data;
  if (bytes.size() < 2) {
    data.error = "the file holds no count of points";
    return data;
  }
  data.count = Get16(bytes, 0);
  const size_t n = data.count > 0 ? static_cast<size_t>(data.count) : 0;
  if (bytes.size() < 2 + 6 * n) {
    data.error = "the file is shorter than its " + std::to_string(n) + " points";
    return data;
  }
  data.points.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const size_t at = 2 + 6 * k;
    data.points[k] = {Get16(bytes, at), Get16(bytes, at + 2), Get16(bytes, at + 4)};
  }
  return data;
}

Bytes EncodeMainFile(const std::vector<FilePoint>& points) {
  Bytes b;
  b.reserve(2 + 6 * points.size());
  Put16(b, static_cast<int>(points.size()));
  for (const FilePoint& p : points) {
    Put16(b, p.x);
    Put16(b, p.y);
    Put16(b, p.z);
  }
  return b;
}

bool LoadMainFile() {
  Screen& screen = Sys().screen;
  screen.TextMode(ScreenMode::Text40);
  screen.text.TextColor(kLightGreen);
  if (Scene.ObjectMode) Beep();
  const int start = Scene.ObjectMode ? MainFile.AppendStart : 1;
  const std::string name = Scene.MainFileName;

  bool ok = false;
  Bytes bytes;
  std::string error = ReadWholeFile(name, bytes);
  if (!error.empty()) {
    ReportFileProblem("cannot open " + ShownName(name, "input"), error);
  } else if (bytes.size() < 2) {
    ReportFileProblem("cannot load " + ShownName(name, "input"), "the file holds no count of points");
  } else {
    Beep();
    Beep();
    MainFileData data = ParseMainFile(bytes);
    const long n = static_cast<long>(data.points.size());
    if (!data.error.empty()) {
      ReportFileProblem("cannot load " + ShownName(name, "input"), data.error);
    } else if (Scene.PointCount + n > kMaxPoints + 1 || start < 1 || start + n - 1 > kMaxPoints) {
      ReportFileProblem("cannot load " + ShownName(name, "input"),
                        "its " + std::to_string(n) + " points do not fit in the store");
    } else {
      StorePoints(start, data.points);
      Scene.PointCount = static_cast<int16_t>(Scene.PointCount + n);
      screen.text.Write("loading file " + name);
      screen.text.WriteLn();
      screen.text.WriteInt(data.count);
      screen.text.WriteLn();
      ok = true;
    }
  }
  Scene.ObjectMode = false;
  InitGraphics();
  return ok;
}

void SaveMainFile() {
  TextScreen& text = Sys().screen.text;
  text.TextColor(kLightBlue);
  text.Write("saving with name ?");
  text.WriteLn();
  Beep();
  const std::string error = WriteFileAtomically(Scene.MainFileName, EncodeMainFile(ModelPoints()));
  if (!error.empty()) {
    ReportFileProblem("cannot save " + ShownName(Scene.MainFileName, "output") + ": " + error,
                      "the file on disk is as it was");
    return;
  }
  Beep();
  text.Write("instruction complete");
  text.WriteLn();
}

void AskMainFileName() {
  Screen& screen = Sys().screen;
  screen.TextMode(ScreenMode::Text80);
  screen.text.Write("name of work 3d-file ?");
  screen.text.WriteLn();
  AssignCapped(Scene.MainFileName, ReadLine(), kMainFileNameCapacity);
  InitGraphics();
}

}  // namespace orb
