// The objects file: the whole model with the placing part of the object table.
#pragma once

#include <string>
#include <vector>

#include "core/scene_store.h"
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
// The bytes are an objects file whole: its counts, what they announce and nothing after.
bool ReadsAsObjectsFile(const Bytes& bytes);
// The largest objects file: 255 objects and a full store.
inline constexpr size_t kLargestObjectsFile = 4 + 10 * size_t{255} + 6 * size_t{kMaxPoints};

// A read objects file becomes the model: its points from slot 1 on and its objects.
void TakeObjectsFile(const ObjectsFileData& data);
// Asks for a name and writes the model there; a file of that name that is not an
// objects file is replaced only when the user answers "y" to the question.
void SaveObjectsFile();
void LoadObjectsFile();

}  // namespace orb
