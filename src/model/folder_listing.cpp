/*
 * Lists a folder for browsing and classifies single files by the same tests. Each visible name is
 * looked up with its links followed; folders are kept as they are, while a regular file is tried
 * first by its size and two-byte count and then, failing that, by its ending. Folders and files
 * are gathered apart and sorted by name before they are joined. Nothing is kept between calls: the
 * memory of endings lives for one listing.
 */
#include "model/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "model/file_io.h"
#include "model/foreign_models.h"
#include "model/main_file.h"

namespace orb {

namespace {

namespace fs = std::filesystem;

std::string LowerExtension(const std::string& name) {
  std::string ext = fs::path(name).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// A file of the program's own, looked at by its size and its count only: the same
// answer as IsMainFileOnDisk for two bytes read.
bool HeadReadsAsMainFile(const std::string& path, uintmax_t size) {
  // A size that does not fit is turned down before the file is opened, which spares most files in
  // a large folder a read.
  if (!MainFileSizeFits(size)) return false;
  FileSource in(path);
  Bytes head;
  return in.open_error().empty() && in.Read(2, head) && MainFileHeadFits(size, Get16(head, 0));
}

// What the converter reads, asked once per ending.
class ForeignEndings {
 public:
  // The first path with an ending answers for all later ones in the listing, so this holds only
  // while the converter judges by the ending, without regard to case.
  bool Opens(const std::string& path) {
    const std::string ext = LowerExtension(path);
    const auto known = known_.find(ext);
    if (known != known_.end()) return known->second;
    const bool opens = IsForeignModelName(path);
    known_.emplace(ext, opens);
    return opens;
  }

 private:
  std::map<std::string, bool> known_;
};

int64_t Modified(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec);
}

}  // namespace

bool NameBefore(const std::string& a, const std::string& b) {
  const auto lower = [](unsigned char c) { return std::tolower(c); };
  // When neither name comes first without regard to case, the bytes decide: "Duck.obj" goes before
  // "duck.obj" because D is 68 and d is 100. Only identical names then tie, so the sorted order
  // does not depend on the order readdir gives.
  const bool shorter =
      std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                   [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
  const bool longer =
      std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                   [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
  if (shorter || longer) return shorter;
  return a < b;
}

FolderListing ListFolder(const std::string& folder) {
  FolderListing listing;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    listing.error = std::strerror(errno);
    return listing;
  }
  // The descriptor belongs to dir and goes with closedir; it must not be closed by itself.
  const int fd = ::dirfd(dir);
  ForeignEndings endings;
  size_t seen = 0;
  std::vector<FolderEntry> folders;
  std::vector<FolderEntry> files;
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.empty() || name[0] == '.') continue;
    // Entries that are later passed over count too, hidden ones do not. Exactly 10000 leave the
    // listing whole; the next one marks it partial, and the break still reaches closedir.
    if (++seen > kMostFolderEntries) {
      listing.partial = true;
      break;
    }
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, 0) != 0) continue;  // a dangling link, or gone meanwhile
    FolderEntry entry{name, FolderEntry::Kind::Folder, static_cast<uintmax_t>(st.st_size), Modified(st)};
    if (S_ISDIR(st.st_mode)) {
      folders.push_back(entry);
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    const std::string path = (fs::path(folder) / name).string();
    // Content goes before the ending: a file named .obj whose size and count fit is listed as a
    // model of the program's own.
    if (HeadReadsAsMainFile(path, entry.size)) {
      entry.kind = FolderEntry::Kind::Model;
    } else if (endings.Opens(path)) {
      entry.kind = FolderEntry::Kind::Foreign;
    } else {
      continue;
    }
    files.push_back(entry);
  }
  ::closedir(dir);
  const auto by_name = [](const FolderEntry& a, const FolderEntry& b) { return NameBefore(a.name, b.name); };
  std::sort(folders.begin(), folders.end(), by_name);
  std::sort(files.begin(), files.end(), by_name);
  listing.entries = std::move(folders);
  listing.entries.insert(listing.entries.end(), files.begin(), files.end());
  return listing;
}

std::optional<FolderEntry> LookAtFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  FolderEntry entry{fs::path(path).filename().string(), FolderEntry::Kind::Model,
                    static_cast<uintmax_t>(st.st_size), Modified(st)};
  // The same order of tests as in ListFolder, so that a file gets the same kind from both.
  if (HeadReadsAsMainFile(path, entry.size)) return entry;
  if (!IsForeignModelName(path)) return std::nullopt;
  entry.kind = FolderEntry::Kind::Foreign;
  return entry;
}

}  // namespace orb
