// The objects file: the whole model with the placing part of the object table.
#pragma once

#include <string>
#include <vector>

#include "model/file_io.h"
#include "model/main_file.h"

namespace orb {

struct StoredObject {
  uint16_t start = 0;
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
  uint8_t axis = 0;
};

struct ObjectsFileData {
  int16_t point_count = 1;  // PointCount as stored: one more than the points
  std::vector<StoredObject> objects;
  std::vector<FilePoint> points;
  std::string error;  // empty when the file is whole and fits the store and the table
};

// Reads the two counts, then what they announce, and nothing further.
ObjectsFileData ReadObjectsFile(ByteSource& in);
ObjectsFileData ParseObjectsFile(const Bytes& bytes);
Bytes EncodeObjectsFile(int16_t point_count, const std::vector<StoredObject>& objects,
                        const std::vector<FilePoint>& points);

// A read objects file becomes the model: its points from slot 1 on and its objects.
void TakeObjectsFile(const ObjectsFileData& data);
void SaveObjectsFile();
void LoadObjectsFile();

}  // namespace orb
