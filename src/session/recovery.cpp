#include "session/recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/renderer.h"
#include "machine/colours.h"
#include "machine/keys.h"
#include "model/foreign_models.h"
#include "platform/platform.h"
#include "services/graphics_mode.h"
#include "services/half_done.h"
#include "services/prompt_notice.h"
#include "services/terminal_text.h"
#include "session/user_home.h"
#include "session/work_file.h"
#include "ui/menu.h"

namespace orb {

namespace fs = std::filesystem;

namespace {

constexpr char kPrefix[] = "unsaved-";
constexpr char kCopySuffix[] = ".work";
constexpr char kLockSuffix[] = ".lock";
constexpr char kTempSuffix[] = ".tmp";
// A copy this program cannot use, said once and set aside under this name until it is pruned.
constexpr char kUnusableSuffix[] = ".unusable";
constexpr long kDay = 24L * 3600 * 100;
// A copy dated later than this is taken for a planted one: it never counts as the newest.
constexpr int64_t kFutureSlackSeconds = 120;
// The folder entries looked at, at most.
constexpr int kMaxEntries = 4096;

// Hold the offered copies' locks while the program decides what to do with them.
std::vector<int> g_offered_locks;
// The work as it stood when the current half-done command began.
std::optional<WorkCopy> g_whole;

void Say(const std::string& line) {
  std::fprintf(stderr, "orbitaliscope: %s\n", line.c_str());
}

std::string Shown(const std::string& text) {
  return EscapeForTerminal(text);
}

std::string InFolder(const std::string& name) {
  return (fs::path(Recovery.Folder) / name).string();
}

// The base of a copy's name: "unsaved-" then letters, digits and dashes only.
bool IsBase(const std::string& b) {
  if (b.size() <= sizeof kPrefix - 1 || b.size() > 64 || b.rfind(kPrefix, 0) != 0) return false;
  return std::all_of(b.begin(), b.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-'; });
}

// The base of a name ending in `suffix`; empty when it is not one.
std::string BaseOf(const std::string& name, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (name.size() <= n || name.compare(name.size() - n, n, suffix) != 0) return {};
  std::string base = name.substr(0, name.size() - n);
  return IsBase(base) ? base : std::string();
}

// A file of the folder, not followed through a link, that must be a regular file of the user.
int OpenOwnFile(const std::string& name, int flags, std::string& why) {
  const int fd = ::openat(Recovery.FolderFd, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    why = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "it is not a regular file";
  } else if (st.st_uid != ::geteuid()) {
    why = "it belongs to another user";
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

// A copy read with its size bounded before anything else, and decoded.
std::string ReadCopy(const std::string& base, WorkCopy& out) {
  std::string why;
  const int fd = OpenOwnFile(base + kCopySuffix, O_RDONLY, why);
  if (fd < 0) return why;
  struct stat st {};
  Bytes bytes;
  if (::fstat(fd, &st) == 0 && st.st_size >= 0 && static_cast<uint64_t>(st.st_size) <= kWorkFileMaxBytes) {
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
  } else {
    why = "the copy is too large";
  }
  ::close(fd);
  if (!why.empty()) return why;
  return DecodeWorkFile(bytes, out);
}

// The lock of a copy's program taken, when that program has ended: the descriptor that holds
// it, else -1.  A copy without a lock file has no program.
int LockOfEnded(const std::string& base, bool& ended) {
  std::string why;
  const int fd = OpenOwnFile(base + kLockSuffix, O_RDONLY, why);
  if (fd < 0) {
    ended = errno == ENOENT;
    return -1;
  }
  ended = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (ended) return fd;
  ::close(fd);
  return -1;
}

// The main file a copy's work goes to, as the copy names it.
std::string CopyName(const WorkCopy& c) {
  return c.main_file_path.empty() ? c.work.scene.MainFileName : c.main_file_path;
}

bool IsOffered(const std::string& base) {
  return std::any_of(Recovery.Offered.begin(), Recovery.Offered.end(),
                     [&base](const KeptCopy& k) { return k.base == base; });
}

// The well-formed copies of ended programs, the newest first; those dated in the
// future after all the others.  With `report`, each other copy of an ended program is
// named on stderr with what is wrong with it, once: it is set aside until it is pruned.
std::vector<KeptCopy> EndedCopies(bool report = false) {
  std::vector<KeptCopy> out;
  const int dup = ::dup(Recovery.FolderFd);
  DIR* dir = dup >= 0 ? ::fdopendir(dup) : nullptr;
  if (dir == nullptr) {
    if (dup >= 0) ::close(dup);
    return out;
  }
  ::rewinddir(dir);
  std::vector<std::string> bases;
  int seen = 0;
  while (const dirent* e = ::readdir(dir)) {
    if (++seen > kMaxEntries) break;
    const std::string base = BaseOf(e->d_name, kCopySuffix);
    if (!base.empty() && base != Recovery.Base && !IsOffered(base)) bases.push_back(base);
  }
  ::closedir(dir);
  for (const std::string& base : bases) {
    bool ended = false;
    const int lock = LockOfEnded(base, ended);
    if (lock >= 0) ::close(lock);
    if (!ended) continue;
    WorkCopy copy;
    if (const std::string why = ReadCopy(base, copy); !why.empty()) {
      if (report && ::renameat(Recovery.FolderFd, (base + kCopySuffix).c_str(), Recovery.FolderFd,
                               (base + kUnusableSuffix).c_str()) == 0) {
        ::unlinkat(Recovery.FolderFd, (base + kLockSuffix).c_str(), 0);
        Say("the copy " + Shown(InFolder(base + kCopySuffix)) + " is not used: " + why + "; it is kept as " +
            Shown(InFolder(base + kUnusableSuffix)) + " for " + std::to_string(kRecoveryDays) + " days");
      }
      continue;
    }
    out.push_back({base, copy.written, CopyName(copy), copy.work.scene.PointCount - 1});
  }
  const int64_t latest = static_cast<int64_t>(std::time(nullptr)) + kFutureSlackSeconds;
  std::sort(out.begin(), out.end(), [latest](const KeptCopy& a, const KeptCopy& b) {
    const bool fa = a.written > latest, fb = b.written > latest;
    if (fa != fb) return fb;
    return a.written != b.written ? a.written > b.written : a.base > b.base;
  });
  return out;
}

// A copy of an ended program removed, with its lock file.
void RemoveEnded(const std::string& base) {
  bool ended = false;
  const int lock = LockOfEnded(base, ended);
  if (!ended) return;
  ::unlinkat(Recovery.FolderFd, (base + kCopySuffix).c_str(), 0);
  ::unlinkat(Recovery.FolderFd, (base + kLockSuffix).c_str(), 0);
  if (lock >= 0) ::close(lock);
}

// Copies older than 14 days go, and all but the newest 10; lock files and half-written copies
// of ended programs without a copy.  Only well-formed copies of ended programs count, and none of this
// session.
void PruneCopies() {
  const std::vector<KeptCopy> copies = EndedCopies();
  const int64_t oldest = static_cast<int64_t>(std::time(nullptr)) - 24LL * 3600 * kRecoveryDays;
  for (size_t i = 0; i < copies.size(); ++i) {
    if (i >= kRecoveryCopies || copies[i].written < oldest) RemoveEnded(copies[i].base);
  }
  const int dup = ::dup(Recovery.FolderFd);
  DIR* dir = dup >= 0 ? ::fdopendir(dup) : nullptr;
  if (dir == nullptr) {
    if (dup >= 0) ::close(dup);
    return;
  }
  ::rewinddir(dir);
  std::vector<std::string> locks, temps;
  std::vector<std::pair<int64_t, std::string>> unusable;  // modified, name
  int seen = 0;
  while (const dirent* e = ::readdir(dir)) {
    if (++seen > kMaxEntries) break;
    const std::string base = BaseOf(e->d_name, kLockSuffix);
    if (!base.empty() && base != Recovery.Base && !IsOffered(base)) locks.push_back(base);
    const std::string temp = BaseOf(e->d_name, kTempSuffix);
    if (!temp.empty() && temp != Recovery.Base) temps.push_back(temp);
    struct stat st {};
    if (!BaseOf(e->d_name, kUnusableSuffix).empty() &&
        ::fstatat(Recovery.FolderFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
      unusable.emplace_back(static_cast<int64_t>(st.st_mtime), e->d_name);
  }
  ::closedir(dir);
  // The copies set aside go as the others do: after 14 days, and all but the newest 10.
  std::sort(unusable.begin(), unusable.end(), std::greater<>());
  for (size_t i = 0; i < unusable.size(); ++i) {
    if (i >= kRecoveryCopies || unusable[i].first < oldest)
      ::unlinkat(Recovery.FolderFd, unusable[i].second.c_str(), 0);
  }
  // A copy half written by a program that ended.
  for (const std::string& base : temps) {
    bool ended = false;
    const int lock = LockOfEnded(base, ended);
    if (ended) ::unlinkat(Recovery.FolderFd, (base + kTempSuffix).c_str(), 0);
    if (lock >= 0) ::close(lock);
  }
  for (const std::string& base : locks) {
    struct stat st {};
    if (::fstatat(Recovery.FolderFd, (base + kCopySuffix).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    bool ended = false;
    const int lock = LockOfEnded(base, ended);
    if (lock < 0) continue;
    ::unlinkat(Recovery.FolderFd, (base + kLockSuffix).c_str(), 0);
    ::close(lock);
  }
}

std::string LocalTime(int64_t seconds) {
  const std::time_t tt = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

// The fields of the scene and the profile that the copies leave out of the
// comparison: the readings undo leaves out too, the pending move and the names.
struct LeftOut {
  Readings readings;
  int16_t MoveDX = 0;
  int16_t MoveDY = 0;
  int16_t MoveDZ = 0;
  bool PointsMoved = false;
  std::string MainFileName;
  char DataDirDrive = 0;
  std::string DataDirPath;
  std::string MakerFileName;

  // Swaps these with the fields of the work: once to set them aside (the work
  // then holds the cleared values), once more to put them back.
  void Swap(SceneFields& scene, ProfileStore& profile) {
    readings.Swap(scene);
    std::swap(MoveDX, scene.MoveDX);
    std::swap(MoveDY, scene.MoveDY);
    std::swap(MoveDZ, scene.MoveDZ);
    std::swap(PointsMoved, scene.PointsMoved);
    std::swap(MainFileName, scene.MainFileName);
    std::swap(DataDirDrive, scene.DataDirDrive);
    std::swap(DataDirPath, scene.DataDirPath);
    std::swap(MakerFileName, profile.MakerFileName);
  }
};

// The work as the copies compare it: without what drawing leaves behind, the names (where the
// work goes, not the work) and the command list's entry.
WorkState Comparable(WorkState w) {
  LeftOut{}.Swap(w.scene, w.profile);
  w.main_file = {};
  w.CommandListSelection = 0;
  return w;
}

// After a load or a save, the work as it is now is in a file (but for a model of another
// program, converted, which is on no disk as it is).
void TakeCleanWork() {
  if (Recovery.SeenFileEvents == ModelFiles.Events) return;
  Recovery.SeenFileEvents = ModelFiles.Events;
  Recovery.Clean = Comparable(CurrentWork());
  Recovery.CleanOnNoDisk = ModelFiles.Converted;
  Recovery.CleanName = Scene.MainFileName;
  Recovery.CleanMainFile = MainFile;
  Recovery.CleanPath = AbsoluteMainFilePath();
}

// In the page a flush waits for the browser's storage, which the page itself looks after: a copy
// written as the page goes must be written in one go.
bool FlushToDisk(int fd) {
#ifdef __EMSCRIPTEN__
  (void)fd;
  return true;
#else
  return ::fsync(fd) == 0;
#endif
}

// Written whole or not at all: a new file of this session, flushed, renamed over the copy
// `base` (this session's own unless another is named).
std::string WriteCopy(const Bytes& bytes, const std::string& base = Recovery.Base) {
  const std::string temp = Recovery.Base + kTempSuffix;
  ::unlinkat(Recovery.FolderFd, temp.c_str(), 0);
  const int fd = ::openat(Recovery.FolderFd, temp.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return std::strerror(errno);
  size_t done = 0;
  std::string why;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = n < 0 ? std::strerror(errno) : "nothing could be written";
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (why.empty() && !FlushToDisk(fd)) why = std::strerror(errno);
  if (::close(fd) != 0 && why.empty()) why = std::strerror(errno);
  if (why.empty() &&
      ::renameat(Recovery.FolderFd, temp.c_str(), Recovery.FolderFd, (base + kCopySuffix).c_str()) != 0)
    why = std::strerror(errno);
  if (!why.empty()) {
    ::unlinkat(Recovery.FolderFd, temp.c_str(), 0);
    return why;
  }
  FlushToDisk(Recovery.FolderFd);
  return {};
}

void RemoveOwnCopy() {
  if (Recovery.CopyOnDisk) ::unlinkat(Recovery.FolderFd, (Recovery.Base + kCopySuffix).c_str(), 0);
  Recovery.CopyOnDisk = false;
}

// The work as a copy holds it: as it is now, or, while a command's work is half done, as it
// stood when the command began.
WorkCopy WholeWork() {
  if ((HalfDone.Depth > 0 || HalfDone.EndedInside) && g_whole) {
    WorkCopy copy = *g_whole;
    copy.written = static_cast<int64_t>(std::time(nullptr));
    return copy;
  }
  return {CurrentWork(), AbsoluteMainFilePath(), static_cast<int64_t>(std::time(nullptr))};
}

// The copy follows the work: written when it is unsaved and changed since, removed when saved.
void KeepCopy() {
  if (Recovery.FolderFd < 0) return;
  TakeCleanWork();
  WorkCopy copy = WholeWork();
  const WorkState now = Comparable(copy.work);
  if (now == Recovery.Clean && !Recovery.CleanOnNoDisk) {
    RemoveOwnCopy();
    return;
  }
  if (Recovery.CopyOnDisk && now == Recovery.Written) return;
  const std::string why = WriteCopy(EncodeWorkFile(copy));
  if (!why.empty()) {  // the next look tries again
    if (!Recovery.WriteFailed)
      Say("cannot keep a copy of the unsaved work in " + Shown(Recovery.Folder) + ": " + why);
    Recovery.WriteFailed = true;
    return;
  }
  const bool first = !Recovery.CopyOnDisk;
  Recovery.CopyOnDisk = true;
  Recovery.Written = now;
  if (first) PruneCopies();
}

long ClockHundredths() {
  const ClockTime c = Sys().ReadClockQuietly();
  return ((c.hours * 60L + c.minutes) * 60 + c.seconds) * 100 + c.hundredths;
}

void LetOfferGo() {
  for (const int fd : g_offered_locks) ::close(fd);
  g_offered_locks.clear();
}

// The chosen copy becomes the work, its main file where the work came from; this session
// carries the copy on under its own name.  The others stay for a later start.
void RecoverOffered() {
  const std::string base = Recovery.Offered[std::min(Recovery.Chosen, Recovery.Offered.size() - 1)].base;
  WorkCopy copy;
  const std::string why = ReadCopy(base, copy);
  if (!why.empty()) {
    Say("cannot recover " + Shown(InFolder(base + kCopySuffix)) + ": " + why);
    return;
  }
  if (::renameat(Recovery.FolderFd, (base + kCopySuffix).c_str(), Recovery.FolderFd,
                 (Recovery.Base + kCopySuffix).c_str()) != 0) {
    Say("cannot recover " + Shown(InFolder(base + kCopySuffix)) + ": " + std::strerror(errno));
    return;
  }
  ::unlinkat(Recovery.FolderFd, (base + kLockSuffix).c_str(), 0);
  LetOfferGo();
  Recovery.Offered.clear();
  RestoreWork(copy.work);
  if (!copy.main_file_path.empty()) {
    MainFile.Path = copy.main_file_path;
    MainFile.PathName = Scene.MainFileName;
  }
  Recovery.CopyOnDisk = true;
  Recovery.Written = Comparable(CurrentWork());
  Say("recovered the unsaved work of " + Shown(CopyName(copy)) + " from " +
      Shown(InFolder(base + kCopySuffix)));
  const WorkState work = CurrentWork();
  if (Scene.MenuVisible) DrawMenuBar();
  RedrawScene();
  RestoreWork(work);  // the redraw applies no displacement of its own
}

// The folder made or found, and checked: a folder (not a link) of the user, mode 0700.
std::string OpenFolder(const fs::path& absolute, int& fd_out) {
  std::error_code ec;
  fs::create_directories(absolute.parent_path(), ec);
  const bool made = ::mkdir(absolute.c_str(), S_IRWXU) == 0;
  const std::string shown = Shown(absolute.string());
  if (!made && errno != EEXIST) return "cannot make the folder " + shown + ": " + std::strerror(errno);
  const int fd = ::open(absolute.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    struct stat st {};
    if (::lstat(absolute.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return "the folder " + shown + " is a symbolic link";
    return "cannot open the folder " + shown + ": " + std::strerror(errno);
  }
  struct stat st {};
  std::string why;
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (st.st_uid != ::geteuid()) {
    why = "the folder " + shown + " belongs to another user";
  } else if (made && (st.st_mode & 07777) != S_IRWXU && ::fchmod(fd, S_IRWXU) == 0) {
    st.st_mode = (st.st_mode & ~07777u) | S_IRWXU;  // made just now under a narrow umask
  }
  if (why.empty() && (st.st_mode & 07777) != S_IRWXU) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    why = "the folder " + shown + " has mode " + mode + ", not 0700";
  }
  if (!why.empty()) {
    ::close(fd);
    return why;
  }
  fd_out = fd;
  return {};
}

// This session's lock file, made anew under a name of its own, and locked.
bool TakeOwnLock() {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  const std::string first = std::string(kPrefix) + stamp + "-" + std::to_string(::getpid());
  for (int n = 1; n <= 20; ++n) {
    const std::string base = n == 1 ? first : first + "-" + std::to_string(n);
    struct stat st {};
    if (::fstatat(Recovery.FolderFd, (base + kCopySuffix).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    const int fd = ::openat(Recovery.FolderFd, (base + kLockSuffix).c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    Recovery.Base = base;
    Recovery.LockFd = fd;
    return true;
  }
  return false;
}

void CloseFolder() {
  LetOfferGo();
  if (Recovery.LockFd >= 0) {
    ::unlinkat(Recovery.FolderFd, (Recovery.Base + kLockSuffix).c_str(), 0);
    ::close(Recovery.LockFd);
  }
  Recovery.LockFd = -1;
  if (Recovery.FolderFd >= 0) ::close(Recovery.FolderFd);
  Recovery.FolderFd = -1;
}

// Unsaved work that a load replaced, as a copy of its own under a new name of this session's,
// without a lock: the copy of an ended program for every later start.
void KeepReplacedWork(WorkCopy replaced) {
  if (Recovery.FolderFd < 0) return;
  replaced.written = static_cast<int64_t>(std::time(nullptr));
  std::string base;
  for (int n = 0; n < 1000 && base.empty(); ++n) {
    const std::string b = Recovery.Base + "-r" + std::to_string(++Recovery.SideCopies);
    struct stat st {};
    if (::fstatat(Recovery.FolderFd, (b + kCopySuffix).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) base = b;
  }
  const std::string name = CopyName(replaced);
  const std::string why = base.empty() ? "no name is free" : WriteCopy(EncodeWorkFile(replaced), base);
  if (!why.empty()) {
    Say("cannot keep a copy of the unsaved work of " + Shown(name) + " in " + Shown(Recovery.Folder) + ": " +
        why);
    SayNoticeLines({"the unsaved work of " + Shown(fs::path(name).filename().string()) +
                    " could not be kept: Ctrl+Z gives it back"});
    return;
  }
  Say("the unsaved work of " + Shown(name) + " is kept in " + Shown(InFolder(base + kCopySuffix)));
  SayNoticeLines({"the unsaved work of " + Shown(fs::path(name).filename().string()) +
                  " is kept: Ctrl+Z or the next start gives it back"});
}

}  // namespace

std::string DefaultRecoveryFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return (fs::path(state) / "orbitaliscope").string();
  const std::string home = UserHomeFolder();
  if (home.empty()) return {};
  return (fs::path(home) / ".local" / "state" / "orbitaliscope").string();
}

std::string OpenRecovery(const std::string& folder, bool recover, std::string& notice, const std::string& how,
                         const std::string& recover_file) {
  notice.clear();
  CloseFolder();
  Recovery.Folder.clear();
  Recovery.Offered.clear();
  if (folder.empty()) return "no folder for the copies of unsaved work is known (HOME is not set)";
  std::error_code ec;
  const fs::path absolute = fs::absolute(folder, ec).lexically_normal();
  const fs::path dir = absolute.has_filename() ? absolute : absolute.parent_path();
  int fd = -1;
  const std::string error = OpenFolder(dir, fd);
  if (!error.empty()) return error + ": no copies of unsaved work are kept";
  Recovery.FolderFd = fd;
  Recovery.Folder = dir.string();
  if (!TakeOwnLock()) {
    const std::string shown = Shown(Recovery.Folder);
    CloseFolder();
    Recovery.Folder.clear();
    return "cannot make a lock file in " + shown + ": no copies of unsaved work are kept";
  }
  Recovery.Recover = recover;
  Recovery.Chosen = 0;
  PruneCopies();

  // Every copy of an ended program is offered; their locks are held until they are decided on.
  for (const KeptCopy& k : EndedCopies(true)) {
    bool ended = false;
    const int lock = LockOfEnded(k.base, ended);
    if (!ended) continue;
    Recovery.Offered.push_back(k);
    if (lock >= 0) g_offered_locks.push_back(lock);
  }
  if (recover && !recover_file.empty()) {
    // The copy named: by its file's name, with or without the folder.
    std::string base = fs::path(recover_file).filename().string();
    if (const std::string b = BaseOf(base, kCopySuffix); !b.empty()) base = b;
    const auto it = std::find_if(Recovery.Offered.begin(), Recovery.Offered.end(),
                                 [&base](const KeptCopy& k) { return k.base == base; });
    if (it == Recovery.Offered.end()) {
      const std::string shown = Shown(Recovery.Folder);
      CloseFolder();
      Recovery.Folder.clear();
      Recovery.Offered.clear();
      return "no copy of unsaved work named " + Shown(recover_file) + " is kept in " + shown;
    }
    Recovery.Chosen = static_cast<size_t>(it - Recovery.Offered.begin());
  }
  if (!recover) {
    for (const KeptCopy& k : Recovery.Offered) {
      if (!notice.empty()) notice += "\n";
      notice += "unsaved work from " + LocalTime(k.written) + " (" + Shown(k.name) + ") is kept in " +
                Shown(InFolder(k.base + kCopySuffix));
    }
    if (Recovery.Offered.size() == 1) notice += "; " + how + " opens it";
    if (Recovery.Offered.size() > 1)
      notice += "\n" + how + " opens the newest, " + how + "=FILE the one named";
  }
  return {};
}

void SetUpRecovery(bool headless, const std::string& dir, bool recover, const std::string& how,
                   const std::string& recover_file) {
  if (headless && dir.empty()) {
    if (recover) Say("--recover needs --recovery-dir DIR in a headless run");
    return;
  }
  std::string notice;
  const std::string error =
      OpenRecovery(dir.empty() ? DefaultRecoveryFolder() : dir, recover, notice, how, recover_file);
  Recovery.Ask = error.empty();
  if (!error.empty()) Say(error);
  for (size_t at = 0; at < notice.size();) {
    const size_t end = std::min(notice.find('\n', at), notice.size());
    Say(notice.substr(at, end - at));
    at = end + 1;
  }
}

namespace {

// One row of the list: the date, the points and the file, cut at its start to fit.
std::string CopyRow(const KeptCopy& k, bool chosen) {
  const std::string head = std::string(chosen ? "> " : "  ") + LocalTime(k.written) + "  " +
                           std::to_string(k.points) + (k.points == 1 ? " point  " : " points  ");
  std::string name = Shown(k.name);
  const size_t room = 80 - 1 - head.size();
  if (name.size() > room) name = "..." + name.substr(name.size() - (room - 3));
  return head + name;
}

void ShowKeptCopies() {
  Screen& screen = Sys().screen;
  screen.TextMode(ScreenMode::Text80);
  TextScreen& text = screen.text;
  const bool one = Recovery.Offered.size() == 1;
  text.TextColor(kYellow);
  text.Write(one ? "Unsaved work is kept:"
                 : std::to_string(Recovery.Offered.size()) + " copies of unsaved work are kept:");
  text.WriteLn();
  for (size_t i = 0; i < Recovery.Offered.size(); ++i) {
    const bool chosen = !one && i == Recovery.Chosen;
    text.TextColor(chosen || one ? kWhite : kLightGray);
    text.Write(CopyRow(Recovery.Offered[i], chosen));
    text.WriteLn();
  }
  text.WriteLn();
  text.TextColor(kLightGreen);
  text.Write(one ? "r recovers it, d discards it, Esc keeps it for later"
                 : "i m choose, r recovers the chosen one, d discards it, Esc keeps them for later");
  text.WriteLn();
}

}  // namespace

void AskAboutKeptWork() {
  if (!Recovery.Ask || Recovery.Recover || Recovery.Offered.empty()) return;
  // Keys typed before the question (the splash's, held through the demonstration) do not answer it.
  while (Sys().KeyPressed()) Sys().ReadKey();
  Recovery.Chosen = 0;
  for (;;) {
    ShowKeptCopies();
    int key = Sys().ReadKey();
    if (key == 0) key = 0x100 | Sys().ReadKey();  // a function key's scan code
    const size_t n = Recovery.Offered.size();
    if (key == 'i' || key == 'j' || key == (0x100 | kScanUp)) {
      Recovery.Chosen = (Recovery.Chosen + n - 1) % n;
    } else if (key == 'm' || key == 'k' || key == (0x100 | kScanDown)) {
      Recovery.Chosen = (Recovery.Chosen + 1) % n;
    } else if (key == kKeyEnter || key == ' ') {
      // The keys of the splash: not an answer.
    } else if (key == 'r' || key == 'R') {
      Recovery.Recover = true;
      break;
    } else if (key == 'd' || key == 'D') {
      const KeptCopy gone = Recovery.Offered[Recovery.Chosen];
      ::unlinkat(Recovery.FolderFd, (gone.base + kCopySuffix).c_str(), 0);
      ::unlinkat(Recovery.FolderFd, (gone.base + kLockSuffix).c_str(), 0);
      Say("discarded the unsaved work of " + Shown(gone.name));
      Recovery.Offered.erase(Recovery.Offered.begin() + static_cast<std::ptrdiff_t>(Recovery.Chosen));
      if (Recovery.Offered.empty()) break;
      Recovery.Chosen = std::min(Recovery.Chosen, Recovery.Offered.size() - 1);
    } else {
      break;
    }
  }
  if (!Recovery.Recover) {
    Recovery.Offered.clear();
    LetOfferGo();
  }
  InitGraphics();
}

void StartRecovery() {
  TakeCleanWork();
  if (Recovery.FolderFd < 0) return;
  if (Recovery.Recover) {
    if (Recovery.Offered.empty())
      Say("no unsaved work is kept in " + Shown(Recovery.Folder));
    else
      RecoverOffered();
  }
  LetOfferGo();
  Recovery.Offered.clear();
  Recovery.Running = true;
  Recovery.LastClock = -1;
  Recovery.Elapsed = 0;
  HalfDone.OnBegin = [] {
    if (Recovery.Running) g_whole = WorkCopy{CurrentWork(), AbsoluteMainFilePath(), 0};
  };
  ReplacingLoad.Run = [](const std::function<bool()>& load) {
    std::optional<WorkCopy> replaced;
    if (Recovery.Running && WorkUnsaved()) {
      // Under the names it was last loaded or saved under: the name set for the load is the new file's.
      replaced = WorkCopy{CurrentWork(), AbsoluteMainFilePath(), 0};
      if (!Recovery.CleanOnNoDisk) {
        replaced->work.scene.MainFileName = Recovery.CleanName;
        replaced->work.main_file.Path = Recovery.CleanMainFile.Path;
        replaced->work.main_file.PathName = Recovery.CleanMainFile.PathName;
        replaced->main_file_path = Recovery.CleanPath;
      }
    }
    const bool loaded = load();
    if (loaded && replaced) KeepReplacedWork(*replaced);
    return loaded;
  };
  CatchEndSignals();
  Sys().key_wait_hook = RecoveryTick;
}

void RecoveryTick() {
  if (!Recovery.Running) return;
  TakeCleanWork();
  const long now = ClockHundredths();
  if (Recovery.LastClock >= 0) Recovery.Elapsed += ((now - Recovery.LastClock) % kDay + kDay) % kDay;
  Recovery.LastClock = now;
  if (Recovery.Elapsed < kAutosaveHundredths) return;
  Recovery.Elapsed = 0;
  KeepCopy();
}

void RecoveryAtEnd() {
  if (Recovery.Running) {
    KeepCopy();
    Recovery.Running = false;
  }
  HalfDone = HalfDoneState{};
  ReplacingLoad.Run = nullptr;
  g_whole.reset();
  CloseFolder();
}

void FollowSavedWork(bool unsaved) {
  if (Recovery.Running && Recovery.CopyOnDisk && HalfDone.Depth == 0 && !unsaved) RemoveOwnCopy();
}

void KeepCopyNow() {
  if (Recovery.Running) KeepCopy();
}

bool WorkUnsaved() {
  if (Recovery.SeenFileEvents < 0) return false;  // before the main loop
  TakeCleanWork();
  if (Recovery.CleanOnNoDisk) return true;
  // Comparable(CurrentWork()) != Recovery.Clean, without the copy of the work.
  const WorkState& clean = Recovery.Clean;
  LeftOut aside;
  aside.Swap(Scene, Profile);
  const bool same =
      Scene == clean.scene && Objects == clean.objects && Axle == clean.axle && Profile == clean.profile;
  aside.Swap(Scene, Profile);
  return !same;
}

}  // namespace orb
