/*
 * Keeps the whole model, points and object placings, in one file and brings it back. Loading
 * parses everything into an ObjectsFileData first and hands it to TakeObjectsFile only when no
 * error was found, so a bad file leaves the model alone. Saving collects the table and the points,
 * encodes them and writes them in one step, after a question when the name belongs to something
 * the parser here does not accept. ReadObjectsFile and EncodeObjectsFile must agree on the layout:
 * two counts, the object starts, the placings, then the points.
 */
#include "model/objects_file.h"

#include <algorithm>

#include "core/object_table.h"
#include "core/scene_store.h"
#include "machine/colours.h"
#include "model/save_target.h"
#include "platform/platform.h"
#include "services/line_input.h"

namespace orb {

namespace {

constexpr int kMessageX = 30;
constexpr int kMessageY = 115;
constexpr int kLineHeight = 15;
constexpr int kCharWidth = 8;
constexpr int kQuestionY = 70;

// A failed save or load: its lines in light red from where " Done " goes, split
// to the width of the viewport.
void Failed(const std::vector<std::string>& lines) {
  Graphics& g = Sys().screen.gfx;
  const int old = g.color;
  g.SetColor(kLightRed);
  // The columns left of the margin are lost to the text: a viewport 640 wide leaves 610 pixels, or
  // 76 characters. A very narrow one still gets one column.
  const int width = g.viewport.x2 - g.viewport.x1 + 1 - kMessageX;
  int y = kMessageY;
  for (const std::string& line : FitLines(lines, static_cast<size_t>(std::max(width / kCharWidth, 1)))) {
    g.OutTextXY(kMessageX, y, line);
    y += kLineHeight;
  }
  g.SetColor(old);
}

// Asks whether the file `name`, which is not an objects file, is replaced: the
// question in the drawing colour from (30, 70), taken off again after the answer.
bool ConfirmReplace(const std::string& name) {
  Graphics& g = Sys().screen.gfx;
  const int width = g.viewport.x2 - g.viewport.x1 + 1 - kMessageX;
  const std::vector<std::string> lines =
      FitLines({ReplaceQuestion(name)}, static_cast<size_t>(std::max(width / kCharWidth, 1)));
  int y = kQuestionY;
  for (const std::string& line : lines) {
    g.OutTextXY(kMessageX, y, line);
    y += kLineHeight;
  }
  // One key decides; whatever is not a small "y" keeps the file.
  const bool replace = Sys().ReadKey() == kReplaceAnswer;
  const int fill = g.fill_color;
  g.SetFillStyle(kBlack);
  // After the loop y is one line below the question, so two lines give y = 100 and the bar clears
  // rows 70 to 99. The fill colour is put back after it.
  g.Bar(kMessageX, kQuestionY, g.viewport.x2 - g.viewport.x1, y - 1);
  g.SetFillStyle(fill);
  return replace;
}

}  // namespace

bool ReadsAsObjectsFile(const Bytes& bytes) {
  const ObjectsFileData data = ParseObjectsFile(bytes);
  // The parser stops after what the counts announce, so only the size shows trailing bytes: 2
  // objects and 3 points must make 4 + 20 + 18 = 42 bytes.
  return data.error.empty() && bytes.size() == 4 + 10 * data.objects.size() + 6 * data.points.size();
}

ObjectsFileData ReadObjectsFile(ByteSource& in) {
  ObjectsFileData data;
  Bytes head;
  // A read that falls short without an error of its own means the file simply ended.
  if (!in.Read(4, head)) {
    data.error = in.error().empty() ? "the file is shorter than its counts" : in.error();
    return data;
  }
  const int p = Get16(head, 0);
  // Only the low byte of the second word counts, so c is at most 255 and a stored 258 is read as
  // 2.
  const size_t c = static_cast<uint16_t>(Get16(head, 2)) & 0xFFu;
  const std::string outside =
      "its point count " + std::to_string(p) + " lies outside 1 to " + std::to_string(kMaxPoints + 1);
  // This must come before the subtraction: a count of 0 would become -1 and, as a size_t, an
  // enormous length. A count of 1 is a model without points.
  if (p < 1) {
    data.error = outside;
    return data;
  }
  // What the counts announce is read before they are checked against the store.
  const size_t points = static_cast<size_t>(p - 1);
  Bytes body;
  if (!in.Read(10 * c + 6 * points, body)) {
    data.error = in.error().empty() ? "the file is shorter than its counts" : in.error();
    return data;
  }
  if (p > kMaxPoints + 1) {
    data.error = outside;
    return data;
  }
  data.point_count = static_cast<int16_t>(p);
  data.objects.resize(c);
  for (size_t o = 0; o < c; ++o) {
    StoredObject& obj = data.objects[o];
    obj.start = static_cast<uint16_t>(Get16(body, 2 * o));
    // The starts of all the objects come first, 2 bytes each, then 8 bytes of placing per object.
    // With 3 objects the second placing begins at 6 + 8 = 14.
    const size_t at = 2 * c + 8 * o;
    obj.x = Get16(body, at);
    obj.y = Get16(body, at + 2);
    obj.z = Get16(body, at + 4);
    obj.axis = static_cast<uint8_t>(static_cast<uint16_t>(Get16(body, at + 6)) & 0xFFu);
    // A start equal to p, one past the last point, is accepted.
    if (obj.start < 1 || obj.start > p) {
      data.error = "object " + std::to_string(o + 1) + " starts at slot " + std::to_string(obj.start) +
                   ", outside its points";
      return data;
    }
  }
  data.points.resize(points);
  for (size_t k = 0; k < points; ++k) {
    const size_t at = 10 * c + 6 * k;
    data.points[k] = {Get16(body, at), Get16(body, at + 2), Get16(body, at + 4)};
  }
  return data;
}

ObjectsFileData ParseObjectsFile(const Bytes& bytes) {
  MemorySource in(bytes);
  return ReadObjectsFile(in);
}

Bytes EncodeObjectsFile(int16_t point_count, const std::vector<StoredObject>& objects,
                        const std::vector<FilePoint>& points) {
  Bytes b;
  Put16(b, point_count);
  Put16(b, static_cast<int>(objects.size()));
  for (const StoredObject& o : objects) Put16(b, o.start);
  // The axis goes out as a full word, which makes each placing 8 bytes; the reader takes its low
  // byte back.
  for (const StoredObject& o : objects) {
    Put16(b, o.x);
    Put16(b, o.y);
    Put16(b, o.z);
    Put16(b, o.axis);
  }
  for (const FilePoint& p : points) {
    Put16(b, p.x);
    Put16(b, p.y);
    Put16(b, p.z);
  }
  return b;
}

void SaveObjectsFile() {
  Graphics& g = Sys().screen.gfx;
  g.ClearViewPort();
  g.OutTextXY(30, 50, "What is the name ?");
  const std::string name = ReadLine();
  if (ReplacesOtherFile(name, ReadsAsObjectsFile, kLargestObjectsFile)) {
    // Taken before the question, so that a change made while the key is awaited shows up in the
    // comparison after it.
    const SaveTarget asked = LookAtSaveTarget(name);
    if (!ConfirmReplace(name)) {
      Failed({"not saved", "the file on disk is as it was"});
      Sys().ReadKey();
      return;
    }
    if (LookAtSaveTarget(name) != asked) {
      Failed({kTargetChanged});
      Sys().ReadKey();
      return;
    }
  }
  std::vector<StoredObject> objects;
  for (int o = 1; o <= Objects.ObjectCount; ++o) {
    objects.push_back({Objects.ObjectStart[o], Objects.AxisPosX[o], Objects.AxisPosY[o], Objects.AxisPosZ[o],
                       Objects.CurrentAxis[o]});
  }
  g.OutTextXY(30, 70, " Pointers saved...");
  g.OutTextXY(30, 85, "Axes saved...");
  g.OutTextXY(30, 100, "Saving coordinates...");
  const SaveResult saved =
      WriteFileAtomically(name, EncodeObjectsFile(Scene.PointCount, objects, ModelPoints()));
  // The log moves only on success: after a failed save a converted model still counts as being on
  // no disk.
  if (saved.ok()) {
    ++ModelFiles.Events;
    ModelFiles.Converted = false;
    g.OutTextXY(kMessageX, kMessageY, " Done ");
  } else {
    Failed(SaveFailureLines(name, saved));
  }
  Sys().ReadKey();
}

// Checks nothing itself: the data must come from a read without error, which has held the object
// count to 255 and the points to the store's size. Entry i of the data goes to table entry i + 1,
// as the table counts objects from 1.
void TakeObjectsFile(const ObjectsFileData& data) {
  Scene.PointCount = data.point_count;
  Objects.ObjectCount = static_cast<uint8_t>(data.objects.size());
  for (size_t i = 0; i < data.objects.size(); ++i) {
    const size_t o = i + 1;
    Objects.ObjectStart[o] = data.objects[i].start;
    Objects.AxisPosX[o] = data.objects[i].x;
    Objects.AxisPosY[o] = data.objects[i].y;
    Objects.AxisPosZ[o] = data.objects[i].z;
    Objects.CurrentAxis[o] = data.objects[i].axis;
  }
  StorePoints(1, data.points);
}

void LoadObjectsFile() {
  Graphics& g = Sys().screen.gfx;
  g.ClearViewPort();
  g.OutTextXY(100, 30, "Loading objects");
  g.OutTextXY(30, 50, "What is the name ?");
  const std::string name = ReadLine();
  FileSource in(name);
  ObjectsFileData data;
  // When the file did not open, data stays at its defaults with an empty error, so the open error
  // has to be tested separately below.
  if (in.open_error().empty()) data = ReadObjectsFile(in);
  if (!in.open_error().empty() || !data.error.empty()) {
    const bool opened = in.open_error().empty();
    Failed({(opened ? "cannot load " : "cannot open ") + ShownName(name, "input"),
            opened ? data.error : in.open_error(), "nothing was changed"});
    Sys().ReadKey();
    return;
  }
  TakeObjectsFile(data);
  ++ModelFiles.Events;
  ModelFiles.Converted = false;
  g.OutTextXY(kMessageX, kMessageY, " Done ");
  Sys().ReadKey();
}

}  // namespace orb
