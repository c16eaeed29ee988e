// Helpers for the tests of the Object and Edit menus: a model loaded as an objects
// file, the menu keys, and the screenshot read back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/objects_file.h"
#include "platform/png_writer.h"
#include "support.h"

namespace orb::test {

// The points and table of an objects file, loaded through the File menu.
struct ObjectModel {
  std::vector<StoredObject> objects;
  std::vector<FilePoint> points;
  void WriteTo(const ScratchDir& dir, const std::string& name) const {
    dir.Write(name, EncodeObjectsFile(static_cast<int16_t>(points.size() + 1), objects, points));
  }
};

// Two objects of one quad each.
inline ObjectModel TwoObjects() {
  return {{{1, 7, 20, 0, 1}, {5, 320, 0, 50, 2}},
          {{100, 300, 0},
           {160, 300, 0},
           {160, 360, 0},
           {100, 360, 0},
           {420, 200, 50},
           {320, 210, 150},
           {220, 220, 50},
           {320, 230, -50}}};
}

inline std::string LoadObjectsScript(const std::string& name) {
  return "fkey 1\nkeys mmmmmmm+\nline " + name + "\nkeys x\\e\n";
}
// "select object.........." of the Object menu with a typed reply.
inline std::string SelectObjectScript(const std::string& reply) {
  return "fkey 5\nkeys +\nline " + reply + "\nkeys \\e\n";
}
// "Edit object............." of the Edit menu, the editor's keys, Escape twice.
inline std::string EditorScript(const std::string& keys) {
  return "fkey 2\nkeys m+" + keys + "\\e\\e\n";
}

// A screenshot read back: colour numbers at absolute screen pixels.
struct Picture {
  std::vector<uint8_t> px;
  bool Read(const std::string& path) {
    int w = 0, h = 0;
    std::array<Rgb, 16> pal{};
    return ReadPalettedPng(path, px, w, h, pal) && w == 640 && h == 480;
  }
  int At(int x, int y) const { return px.at(static_cast<size_t>(y) * 640 + static_cast<size_t>(x)); }
  // Pixels of colour c in the rectangle x1..x2, y1..y2.
  int Count(int c, int x1, int y1, int x2, int y2) const {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += At(x, y) == c;
    return n;
  }
};

inline Picture ReadPicture(const ScratchDir& dir, const std::string& name) {
  Picture p;
  EXPECT_TRUE(p.Read((dir / name).string())) << name;
  return p;
}

}  // namespace orb::test
