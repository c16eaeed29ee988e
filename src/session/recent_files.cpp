/*
 * Keeps the list of opened files in one file of the recovery folder, the latest first.
 * FollowOpenedFiles hooks NoteOpenedFile to whole model loads; each note reads the list back,
 * moves the path to the front and writes the file again. The list is not held in memory between
 * calls, so with no recovery folder open, reads give nothing and notes are dropped.
 */
#include "session/recent_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "model/file_io.h"
#include "model/main_file.h"
#include "services/terminal_text.h"
#include "session/recovery.h"

namespace orb {

namespace {

namespace fs = std::filesystem;

// The first line, then each path ended by a NUL byte (no path holds one).
constexpr std::string_view kHeader = "orbitaliscope recent files\n";
constexpr char kFileName[] = "recent-files";
constexpr size_t kLongestPath = 4096;
// 27 bytes of header and ten paths of 4096 with their NULs: 40997 bytes.
constexpr size_t kLargestList = kHeader.size() + kRecentFiles * (kLongestPath + 1);

// The list as the file holds it; empty when it is missing, too large or not in the form above.
std::vector<std::string> ReadList(const std::string& file) {
  FileSource in(file);
  if (!in.open_error().empty()) return {};
  Bytes bytes;
  // One byte beyond the largest list is asked for, so that an oversized file shows itself.
  if (in.Read(kLargestList + 1, bytes) || !in.error().empty()) return {};
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.substr(0, kHeader.size()) != kHeader) return {};
  std::vector<std::string> paths;
  for (size_t at = kHeader.size(); at < text.size();) {
    const size_t end = text.find('\0', at);
    if (end == std::string_view::npos) return {};
    const std::string_view path = text.substr(at, end - at);
    // One bad entry, or an eleventh, refuses the whole list rather than being skipped.
    if (path.empty() || path.front() != '/' || path.size() > kLongestPath || paths.size() == kRecentFiles)
      return {};
    paths.emplace_back(path);
    at = end + 1;
  }
  return paths;
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string RecentFilesPath() {
  if (Recovery.Folder.empty() || Recovery.FolderFd < 0) return {};
  return (fs::path(Recovery.Folder) / kFileName).string();
}

std::vector<std::string> ReadRecentFiles() {
  const std::string file = RecentFilesPath();
  if (file.empty()) return {};
  std::vector<std::string> paths = ReadList(file);
  // NoteOpenedFile writes back this filtered list, so a file missing at that moment loses its
  // place for good.
  std::erase_if(paths, [](const std::string& p) { return !IsFile(p); });
  return paths;
}

std::string NoteOpenedFile(const std::string& path) {
  const std::string file = RecentFilesPath();
  if (file.empty() || path.empty()) return {};
  std::error_code ec;
  // Normalised by its text alone: "/m/a/../b" becomes "/m/b", but links are not resolved, so one
  // file reached by two names can be listed twice.
  const std::string whole = fs::absolute(path, ec).lexically_normal().string();
  if (ec) return ec.message();
  if (whole.size() > kLongestPath) return {};  // not kept: too long to be named again
  std::vector<std::string> paths = ReadRecentFiles();
  // Erased before it is inserted, to stay single: B opened with A, B, C listed gives B, A, C.
  std::erase(paths, whole);
  paths.insert(paths.begin(), whole);
  if (paths.size() > kRecentFiles) paths.resize(kRecentFiles);
  Bytes bytes(kHeader.begin(), kHeader.end());
  for (const std::string& p : paths) {
    bytes.insert(bytes.end(), p.begin(), p.end());
    bytes.push_back(0);
  }
  return WriteFileAtomically(file, bytes).error;
}

void FollowOpenedFiles() {
  ModelFiles.OnWholeLoad = [said = false](const std::string& path) mutable {
    const std::string error = NoteOpenedFile(path);
    if (error.empty() || said) return;
    said = true;  // once: the work goes on without the list
    std::fprintf(stderr, "orbitaliscope: cannot keep the list of recent files %s: %s\n",
                 EscapeForTerminal(RecentFilesPath()).c_str(), error.c_str());
  };
}

}  // namespace orb
