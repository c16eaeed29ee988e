/*
 * Loads, saves and names the file that holds the model's points: a 16-bit count, then three 16-bit
 * values a point. A load resolves the name to a path, decodes the whole file and only then copies
 * the points into the scene store; a save takes them from the store, encodes them and writes them
 * in one go. The shared state is the store with its PointCount, the name in Scene paired with the
 * longer path in MainFile, and the reports in LoadReport and ModelFiles. Loads end by going back
 * to graphics, so their messages must come before that.
 */
#include "model/main_file.h"

#include <filesystem>
#include <functional>
#include <system_error>

#include "core/scene_store.h"
#include "machine/colours.h"
#include "model/save_target.h"
#include "platform/platform.h"
#include "services/graphics_mode.h"
#include "services/line_input.h"
#include "services/timer.h"

namespace orb {

void WriteFittedLines(const std::vector<std::string>& lines) {
  TextScreen& text = Sys().screen.text;
  // Whole words to a row; a row filled to its end has moved the cursor on already.
  const int cols = Sys().screen.mode == ScreenMode::Graphics ? kGraphicsTextCols : text.cols;
  for (const std::string& line : FitLines(lines, static_cast<size_t>(cols))) {
    text.Write(line);
    if (static_cast<int>(line.size()) < cols) text.WriteLn();
  }
}

// Waits for a key because a caller such as a load clears the text screen right after, and the
// message would be gone unread.
void ReportFileProblem(const std::vector<std::string>& lines) {
  TextScreen& text = Sys().screen.text;
  const int old = text.fg;
  text.TextColor(kLightRed);
  WriteFittedLines(lines);
  text.Write("press a key");
  text.WriteLn();
  text.TextColor(old);
  Sys().ReadKey();
}

// PointCount is one past the last slot in use and slots start at 1: a count of 4 gives slots 1 to
// 3, a count of 1 an empty model.
std::vector<FilePoint> ModelPoints() {
  std::vector<FilePoint> points;
  for (int k = 1; k <= Scene.PointCount - 1 && k <= kMaxPoints; ++k) {
    points.push_back({Scene.PointX[k], Scene.PointY[k], Scene.PointZ[k]});
  }
  return points;
}

// Checks no bounds and leaves PointCount alone; the caller makes sure that the last slot, first +
// size - 1, is within the store, and moves the count itself.
void StorePoints(int first, const std::vector<FilePoint>& points) {
  for (size_t k = 0; k < points.size(); ++k) {
    const size_t slot = static_cast<size_t>(first) + k;
    Scene.PointX[slot] = points[k].x;
    Scene.PointY[slot] = points[k].y;
    Scene.PointZ[slot] = points[k].z;
  }
}

// Takes 2 + 6n bytes and leaves whatever follows unread in the source. On any error the points
// stay empty, even when part of them was read. An empty in.error() after a failed read means the
// data ended early, so the message speaks of the file and not of the system.
MainFileData ReadMainFile(ByteSource& in) {
  MainFileData data;
  Bytes head;
  if (!in.Read(2, head)) {
    data.error = in.error().empty() ? "the file holds no count of points" : in.error();
    return data;
  }
  // Set before the sign is checked, so that a caller can tell a bad count from a file too short to
  // hold one.
  data.has_count = true;
  data.count = Get16(head, 0);
  if (data.count < 0) {
    data.error = "its count of points is negative: " + std::to_string(data.count);
    return data;
  }
  const size_t n = static_cast<size_t>(data.count);
  Bytes body;
  if (!in.Read(6 * n, body)) {
    data.error =
        in.error().empty() ? "the file is shorter than its " + std::to_string(n) + " points" : in.error();
    return data;
  }
  data.points.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const size_t at = 6 * k;
    data.points[k] = {Get16(body, at), Get16(body, at + 2), Get16(body, at + 4)};
  }
  return data;
}

MainFileData ParseMainFile(const Bytes& bytes) {
  MemorySource in(bytes);
  return ReadMainFile(in);
}

// The count must stay within 32767, or it reads back as negative. Two points make 14 bytes, the
// first two of them 2 and 0.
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

// The parser ignores bytes after the last point, so the size is compared as well: a count of 3
// needs exactly 20 bytes, and a file of 21 is refused here though it would load.
bool ReadsAsMainFile(const Bytes& bytes) {
  const MainFileData data = ParseMainFile(bytes);
  return data.error.empty() && bytes.size() == 2 + 6 * data.points.size();
}

bool IsMainFileOnDisk(const std::string& path) {
  if (path.empty()) return false;
  FileSource in(path);
  if (!in.open_error().empty()) return false;
  // One byte more than the largest: a longer file is not one.
  Bytes bytes;
  // A file of normal size ends before the bytes asked for, so a false Read is expected; only one
  // with an error set rules the file out.
  if (!in.Read(kLargestMainFile + 1, bytes) && !in.error().empty()) return false;
  return bytes.size() <= kLargestMainFile && ReadsAsMainFile(bytes);
}

namespace {

// LoadMainFile with the points that `read` gives; when it sets `why`, the file
// could not be opened or read at all and `problem` says which.
bool LoadMainFileFrom(const std::string& name, const char* problem, bool converted,
                      const std::function<MainFileData(std::string& why)>& read) {
  Screen& screen = Sys().screen;
  screen.TextMode(ScreenMode::Text40);
  screen.text.TextColor(kLightGreen);
  if (Scene.ObjectMode) Beep();
  const int start = Scene.ObjectMode ? MainFile.AppendStart : 1;
  // Decided before the load moves PointCount: only a load into an empty store, not an append,
  // counts as opening a model.
  const bool whole_model = !Scene.ObjectMode && Scene.PointCount == 1;
  const std::string shown = ShownName(name, "input");

  bool ok = false;
  std::string why;
  const MainFileData data = read(why);
  // Cleared on every load, so that a success leaves no old failure for SayFailedOpen to repeat.
  LoadReport.Failure.clear();
  auto refuse = [&shown](const std::string& what, const std::string& because) {
    LoadReport.Failure = what + " " + shown + ": " + because;
    if (!LoadReport.Quiet) ReportFileProblem({what + " " + shown, because});
  };
  if (!why.empty()) {
    refuse(problem, why);
  } else {
    if (data.has_count) {
      Beep();
      Beep();
    }
    const long n = static_cast<long>(data.points.size());
    // Nothing is stored until the data and the room are both checked, so a refused file leaves the
    // store untouched. PointCount may reach kMaxPoints + 1, being one past the last slot: at
    // kMaxPoints - 1, two more points fit and three do not.
    if (!data.error.empty()) {
      refuse("cannot load", data.error);
    } else if (Scene.PointCount + n > kMaxPoints + 1 || start < 1 || start + n - 1 > kMaxPoints) {
      refuse("cannot load", "its " + std::to_string(n) + " points do not fit in the store");
    } else {
      StorePoints(start, data.points);
      Scene.PointCount = static_cast<int16_t>(Scene.PointCount + n);
      WriteFittedLines({"loading file " + name});
      screen.text.WriteInt(data.count);
      screen.text.WriteLn();
      ok = true;
      if (whole_model) {
        ++ModelFiles.Events;
        ModelFiles.Converted = converted;
        // The standard input and the demo model are not passed on, as neither is a file the user
        // opened by name.
        if (ModelFiles.OnWholeLoad && !name.empty() && name != MainFile.DemoModel)
          ModelFiles.OnWholeLoad(name);
      }
    }
  }
  // Done after a failure too: the append is over either way, and the next load starts at slot 1
  // unless ObjectMode is set again.
  Scene.ObjectMode = false;
  InitGraphics();
  return ok;
}

}  // namespace

bool LoadMainFile() {
  const std::string name = MainFileReadPath();
  // Only a failed open sets `why`; a file that opens but cannot be decoded carries its reason in
  // data.error and is reported as "cannot load".
  return LoadMainFileFrom(name, "cannot open", false, [&name](std::string& why) {
    FileSource in(name);
    MainFileData data;
    if (in.open_error().empty()) data = ReadMainFile(in);
    why = in.open_error();
    return data;
  });
}

// A reason in `why` means there is nothing to load: the bytes are not parsed, and the reason is
// shown the way a failed open is.
bool LoadMainFileBytes(const std::string& name, const Bytes& bytes, const std::string& why) {
  return LoadMainFileFrom(name, "cannot load", true, [&](std::string& out_why) {
    out_why = why;
    return why.empty() ? ParseMainFile(bytes) : MainFileData{};
  });
}

void SaveMainFile() {
  TextScreen& text = Sys().screen.text;
  text.TextColor(kLightBlue);
  text.Write("saving with name ?");
  text.WriteLn();
  Beep();
  const std::string path = MainFileWritePath();
  if (ReplacesOtherFile(path, ReadsAsMainFile, kLargestMainFile)) {
    // Looked at before the question shows, so that a change made while it waits for the key is
    // noticed below.
    const SaveTarget asked = LookAtSaveTarget(path);
    WriteFittedLines({ReplaceQuestion(path)});
    if (Sys().ReadKey() != kReplaceAnswer) {
      text.Write("not saved: the file on disk is as it was");
      text.WriteLn();
      return;
    }
    // The answer was about that file: another one in its place meanwhile is not written over.
    if (LookAtSaveTarget(path) != asked) {
      text.Write(kTargetChanged);
      text.WriteLn();
      return;
    }
  }
  const SaveResult saved = WriteFileAtomically(path, EncodeMainFile(ModelPoints()));
  if (!saved.ok()) {
    ReportFileProblem(SaveFailureLines(path, saved));
    return;
  }
  // Reached only when the save succeeded; a declined or failed one leaves Converted and the event
  // count as they were.
  ++ModelFiles.Events;
  ModelFiles.Converted = false;
  Beep();
  text.Write("instruction complete");
  text.WriteLn();
}

// A path too long for Scene.MainFileName is kept whole in MainFile.Path, and its file name, cut to
// the capacity, stands in the scene for it. A path that fits clears both, or an earlier long path
// could still be taken for it.
void NameMainFile(const std::string& path) {
  if (path.size() <= kMainFileNameCapacity) {
    Scene.MainFileName = path;
    MainFile.Path.clear();
    MainFile.PathName.clear();
    return;
  }
  MainFile.Path = path;
  MainFile.PathName = std::filesystem::path(path).filename().string().substr(0, kMainFileNameCapacity);
  Scene.MainFileName = MainFile.PathName;
}

std::string MainFileWritePath() {
  // The long path holds only while the scene still shows its short name; once another name is
  // typed in, the pair no longer matches and the typed name is used.
  if (!MainFile.Path.empty() && Scene.MainFileName == MainFile.PathName) return MainFile.Path;
  return Scene.MainFileName;
}

std::string AbsoluteMainFilePath() {
  const std::string path = MainFileWritePath();
  if (path.empty()) return {};
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // Dots are resolved in the text alone, without following links: "a/../duck.3d" in /work becomes
  // "/work/duck.3d".
  return ec ? std::string() : absolute.lexically_normal().string();
}

std::string MainFileReadPath() {
  const std::string path = MainFileWritePath();
  std::error_code ec;
  // The demo stands in only until a file of its name exists. Saves go by MainFileWritePath, which
  // does not know the demo, so a saved copy is what the next load reads.
  if (!MainFile.DemoModel.empty() && Scene.MainFileName == MainFile.DemoName &&
      !std::filesystem::exists(path, ec))
    return MainFile.DemoModel;
  return path;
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
