#include "model/objects_file.h"

#include "core/object_table.h"
#include "core/scene_store.h"
#include "platform/platform.h"
#include "services/line_input.h"

namespace orb {

namespace {

void Failed(const std::string& first, const std::string& second) {
  Graphics& g = Sys().screen.gfx;
  const int old = g.color;
  g.SetColor(12);
  g.OutTextXY(30, 115, first);
  g.OutTextXY(30, 130, second);
  g.SetColor(old);
}

}  // namespace

ObjectsFileData ParseObjectsFile(const Bytes& bytes) {
  ObjectsFileData data;
  if (bytes.size() < 4) {
    data.error = "the file is shorter than its counts";
    return data;
  }
  const int p = Get16(bytes, 0);
  const size_t c = static_cast<uint16_t>(Get16(bytes, 2)) & 0xFFu;
  if (p < 1 || p > kMaxPoints + 1) {
    data.error =
        "its point count " + std::to_string(p) + " lies outside 1 to " + std::to_string(kMaxPoints + 1);
    return data;
  }
  const size_t points = static_cast<size_t>(p - 1);
  if (bytes.size() < 4 + 10 * c + 6 * points) {
    data.error = "the file is shorter than its counts";
    return data;
  }
  data.point_count = static_cast<int16_t>(p);
  data.objects.resize(c);
  for (size_t o = 0; o < c; ++o) {
    StoredObject& obj = data.objects[o];
    obj.start = static_cast<uint16_t>(Get16(bytes, 4 + 2 * o));
    const size_t at = 4 + 2 * c + 8 * o;
    obj.x = Get16(bytes, at);
    obj.y = Get16(bytes, at + 2);
    obj.z = Get16(bytes, at + 4);
    obj.axis = static_cast<uint8_t>(static_cast<uint16_t>(Get16(bytes, at + 6)) & 0xFFu);
    if (obj.start < 1 || obj.start > p) {
      data.error = "object " + std::to_string(o + 1) + " starts at slot " + std::to_string(obj.start) +
                   ", outside its points";
      return data;
    }
  }
  data.points.resize(points);
  for (size_t k = 0; k < points; ++k) {
    const size_t at = 4 + 10 * c + 6 * k;
    data.points[k] = {Get16(bytes, at), Get16(bytes, at + 2), Get16(bytes, at + 4)};
  }
  return data;
}

Bytes EncodeObjectsFile(int16_t point_count, const std::vector<StoredObject>& objects,
                        const std::vector<FilePoint>& points) {
  Bytes b;
  Put16(b, point_count);
  Put16(b, static_cast<int>(objects.size()));
  for (const StoredObject& o : objects) Put16(b, o.start);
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
  std::vector<StoredObject> objects;
  for (int o = 1; o <= Objects.ObjectCount; ++o) {
    objects.push_back({Objects.ObjectStart[o], Objects.AxisPosX[o], Objects.AxisPosY[o], Objects.AxisPosZ[o],
                       Objects.CurrentAxis[o]});
  }
  g.OutTextXY(30, 70, " Pointers saved...");
  g.OutTextXY(30, 85, "Axes saved...");
  g.OutTextXY(30, 100, "Saving coordinates...");
  const std::string error =
      WriteFileAtomically(name, EncodeObjectsFile(Scene.PointCount, objects, ModelPoints()));
  if (error.empty()) {
    g.OutTextXY(30, 115, " Done ");
  } else {
    Failed("cannot save " + ShownName(name, "output") + ": " + error, "the file on disk is as it was");
  }
  Sys().ReadKey();
}

void LoadObjectsFile() {
  Graphics& g = Sys().screen.gfx;
  g.ClearViewPort();
  g.OutTextXY(100, 30, "Loading objects");
  g.OutTextXY(30, 50, "What is the name ?");
  const std::string name = ReadLine();
  Bytes bytes;
  std::string error = ReadWholeFile(name, bytes);
  ObjectsFileData data;
  if (error.empty()) {
    data = ParseObjectsFile(bytes);
    error = data.error;
  }
  if (!error.empty()) {
    Failed("cannot load " + ShownName(name, "input") + ": " + error, "nothing was changed");
    Sys().ReadKey();
    return;
  }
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
  g.OutTextXY(30, 115, " Done ");
  Sys().ReadKey();
}

}  // namespace orb
