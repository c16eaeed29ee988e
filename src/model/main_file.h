// The main file: a 16-bit count n, then x, y, z of n points, little-endian.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/file_io.h"

namespace orb {

struct FilePoint {
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
};

struct MainFileData {
  bool has_count = false;         // the count could be read
  int16_t count = 0;              // n as stored
  std::vector<FilePoint> points;  // the n points
  std::string error;              // empty when the file holds a count of 0 or more and its points
};

// Reads the count, then the points it announces, and nothing further; a
// negative count is refused after the count.
MainFileData ReadMainFile(ByteSource& in);
MainFileData ParseMainFile(const Bytes& bytes);
// The model's points, slots 1 to PointCount - 1.
std::vector<FilePoint> ModelPoints();
// Puts the points into the store from slot `first` on.
void StorePoints(int first, const std::vector<FilePoint>& points);
// A failed file operation, on the text output: its lines in light red, then a key.
void ReportFileProblem(const std::vector<std::string>& lines);
Bytes EncodeMainFile(const std::vector<FilePoint>& points);
// The bytes are a main file whole: a count, its points and nothing after them.
bool ReadsAsMainFile(const Bytes& bytes);
// The largest main file: a count of 32767.
inline constexpr size_t kLargestMainFile = 2 + 6 * size_t{32767};
// Whether a file of `size` bytes whose count (its first two bytes) is `count` reads as
// a main file: ReadsAsMainFile from the size and the count alone.
inline bool MainFileHeadFits(uintmax_t size, int16_t count) {
  return count >= 0 && size == 2 + 6 * static_cast<uintmax_t>(count);
}
// The sizes a main file can have: the count and the points it announces.
inline bool MainFileSizeFits(uintmax_t size) {
  return size >= 2 && size <= kLargestMainFile && (size - 2) % 6 == 0;
}
// The path names a regular file that reads strictly as a main file (ReadsAsMainFile),
// whatever its name; looked at without waiting on a pipe or a device.
bool IsMainFileOnDisk(const std::string& path);

struct MainFileState {
  int16_t AppendStart = 0;
  // A model named on the command line by its whole path (of any length): loads and
  // saves go to Path while MainFileName is PathName, the name it shows.
  std::string Path;
  std::string PathName;
  // Read instead of the main file named DemoName while the current folder has none.
  std::string DemoModel;
  std::string DemoName;

  bool operator==(const MainFileState&) const = default;
};

inline MainFileState MainFile;

// Loads and saves of the whole model that succeeded: after each, the model as it
// then was is in a file.
struct ModelFileLog {
  long Events = 0;
  // The last whole-model load was of a model of another program, converted: the
  // model is on no disk as it is until it is saved.
  bool Converted = false;
  // Set by the session: told the path of each whole model loaded from a file (for a
  // model of another program, its own file), but not of the demonstration model.
  std::function<void(const std::string& path)> OnWholeLoad;
};

inline ModelFileLog ModelFiles;

// Set by the session: runs a load that replaces the whole model without a question
// and keeps the unsaved work it replaced as a copy of its own; true when it loaded.
struct ReplacingLoadHook {
  std::function<bool(const std::function<bool()>& load)> Run;
};

inline ReplacingLoadHook ReplacingLoad;

// The last load of LoadMainFile or LoadMainFileBytes, when it failed, as one
// line for the terminal ("cannot load NAME: why"); empty after one that did not.
struct LoadReportState {
  std::string Failure;
  // A failure is kept in Failure only, not shown on the screen (it has been already).
  bool Quiet = false;
};

inline LoadReportState LoadReport;

// Reads the file named MainFileName into the store (from slot 1, or from
// AppendStart in object mode).  A file that does not hold its points, has a
// negative count or would overfill the store changes nothing and is reported;
// false then.
bool LoadMainFile();
// LoadMainFile with the file's bytes at hand (a model of another program,
// converted); `name` stands for the file in the messages.  With `why` not empty
// the file could not be read: that is reported and nothing changes.
bool LoadMainFileBytes(const std::string& name, const Bytes& bytes, const std::string& why = {});
// Lines written on the text screen from the cursor, broken to its width at blanks and
// slashes (FitLines), each ended.
void WriteFittedLines(const std::vector<std::string>& lines);
// Writes the model to MainFileWritePath(); a file there that is not a main file is
// replaced only when the user answers "y" to the question.
void SaveMainFile();
// Names the main file by a path of any length: a path that fits MainFileName is the
// name itself; a longer one stays bound to the file's own name (cut to fit), as a
// model named on the command line is.
void NameMainFile(const std::string& path);
// Where a save of the main file goes, and where a load reads it from.
std::string MainFileWritePath();
std::string MainFileReadPath();
// MainFileWritePath as an absolute path; empty for the standard output.
std::string AbsoluteMainFilePath();
void AskMainFileName();

}  // namespace orb
