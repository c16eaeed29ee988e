/*
 * Decides whether a save needs the user's consent, words the question, and records what a name
 * leads to so that two looks can be compared. A caller asks ReplacesOtherFile first, then takes
 * one SaveTarget before the question and another after the answer.
 */
#include "model/save_target.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace orb {

namespace {

// The target a symbolic link holds, as it is written; empty when `path` is no link.
std::string LinkText(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
  // readlink neither ends the text with a null nor reports a cut, so a completely filled buffer is
  // taken as cut and dropped.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return {};
  return std::string(target, static_cast<size_t>(n));
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

bool ReplacesOtherFile(const std::string& path, bool (*reads_as_model)(const Bytes&), size_t largest) {
  if (path.empty()) return false;
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  // Nothing is there once links are followed, yet a dangling link still calls for the question.
  if (ec || st.type() == std::filesystem::file_type::not_found) return IsLink(path);
  if (!std::filesystem::is_regular_file(st)) return false;
  FileSource in(path);
  if (!in.open_error().empty()) return true;
  Bytes bytes;
  // One byte beyond the limit is enough to tell that a file is too large. Falling short of it is
  // normal; only a reported error counts as unreadable.
  if (!in.Read(largest + 1, bytes) && !in.error().empty()) return true;
  return bytes.size() > largest || !reads_as_model(bytes);
}

std::string ReplaceQuestion(const std::string& name) {
  if (IsLink(name)) {
    const std::string target = LinkText(name);
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0)
      return name + " is a link to " + target + ", which does not exist: make it? (y/n)";
    return name + " (a link to " + target + ") is not a model of this program: replace it? (y/n)";
  }
  return name + " is not a model of this program: replace it? (y/n)";
}

SaveTarget LookAtSaveTarget(const std::string& path) {
  SaveTarget t;
  std::string unread;
  t.leads_to = FollowLinks(path, &unread);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return t;
  t.exists = true;
  t.device = st.st_dev;
  t.inode = st.st_ino;
  t.size = st.st_size;
  t.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return t;
}

}  // namespace orb
