// A folder as the file browser lists it: its subfolders and the files that open,
// models of the program's own by their content, others by the converter's endings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orb {

// The entries a listing looks at: a folder of more is listed in part, and says so.
// Each costs a stat and, for a file of a size a main file can have, the read of its
// first two bytes.
inline constexpr size_t kMostFolderEntries = 10000;

struct FolderEntry {
  enum class Kind { Folder, Model, Foreign };
  std::string name;  // the name in its folder
  Kind kind = Kind::Folder;
  uintmax_t size = 0;
  int64_t modified = 0;  // seconds since the epoch
};

struct FolderListing {
  std::string error;                 // why the folder could not be read; no entries then
  std::vector<FolderEntry> entries;  // the folders, then the files, each by name
  bool partial = false;              // the folder holds more than was looked at
};

// The folder's entries, hidden ones (a name that starts with a dot) left out; a
// link counts as what it leads to.
FolderListing ListFolder(const std::string& folder);

// A file named by its whole path as a listing shows it, when it opens; nullopt
// when it is gone or is not a file that opens.
std::optional<FolderEntry> LookAtFile(const std::string& path);

// Names in the listing's order: without regard to case, then byte by byte.
bool NameBefore(const std::string& a, const std::string& b);

}  // namespace orb
