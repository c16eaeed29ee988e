#include "session/recovery.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/object_table.h"
#include "core/renderer.h"
#include "core/scene_store.h"
#include "model/main_file.h"
#include "model/objects_file.h"
#include "platform/platform.h"
#include "session/user_home.h"

namespace orb {

namespace fs = std::filesystem;

namespace {

constexpr char kPrefix[] = "unsaved-";
constexpr char kSuffix[] = ".3d";
constexpr char kNameSuffix[] = ".name";
constexpr long kDay = 24L * 3600 * 100;

struct Copy {
  fs::path path;
  fs::file_time_type time;
};

bool IsCopyName(const std::string& n) {
  return n.size() > sizeof kPrefix + sizeof kSuffix && n.rfind(kPrefix, 0) == 0 &&
         n.compare(n.size() - (sizeof kSuffix - 1), sizeof kSuffix - 1, kSuffix) == 0;
}

fs::path NamePathOf(const fs::path& copy) {
  return fs::path(copy.string() + kNameSuffix);
}

// The copies in the folder, the newest first.
std::vector<Copy> Copies(const std::string& folder) {
  std::vector<Copy> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    std::error_code e2;
    if (!IsCopyName(n) || !it->is_regular_file(e2)) continue;
    const fs::file_time_type t = fs::last_write_time(it->path(), e2);
    if (!e2) out.push_back({it->path(), t});
  }
  std::sort(out.begin(), out.end(), [](const Copy& a, const Copy& b) {
    return a.time != b.time ? a.time > b.time : a.path.filename() > b.path.filename();
  });
  return out;
}

void RemoveCopy(const fs::path& copy) {
  std::error_code ec;
  fs::remove(copy, ec);
  fs::remove(NamePathOf(copy), ec);
}

// Copies older than 14 days go, and all but the newest 10.
void PruneCopies(const std::string& folder) {
  const std::vector<Copy> copies = Copies(folder);
  const fs::file_time_type oldest = fs::file_time_type::clock::now() - std::chrono::hours(24 * kRecoveryDays);
  for (size_t i = 0; i < copies.size(); ++i) {
    if (i >= kRecoveryCopies || copies[i].time < oldest) RemoveCopy(copies[i].path);
  }
  // A name left without its copy (a write that failed between the two).
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path();
    if (p.extension() != kNameSuffix || !IsCopyName(p.stem().string()) || p == Recovery.NamePath) continue;
    std::error_code e2;
    if (!fs::exists(p.parent_path() / p.stem(), e2) && !e2) fs::remove(p, e2);
  }
}

std::string LocalTime(fs::file_time_type t) {
  const auto sys = std::chrono::time_point_cast<std::chrono::seconds>(t - fs::file_time_type::clock::now() +
                                                                      std::chrono::system_clock::now());
  const std::time_t tt = std::chrono::system_clock::to_time_t(sys);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

// The model as an objects file holds it.
Bytes WorkBytes() {
  std::vector<StoredObject> objects;
  for (int o = 1; o <= Objects.ObjectCount; ++o) {
    objects.push_back({Objects.ObjectStart[o], Objects.AxisPosX[o], Objects.AxisPosY[o], Objects.AxisPosZ[o],
                       Objects.CurrentAxis[o]});
  }
  return EncodeObjectsFile(Scene.PointCount, objects, ModelPoints());
}

// After a load or a save, the model as it is now is in a file.
void TakeCleanModel() {
  if (Recovery.SeenFileEvents == ModelFiles.Events) return;
  Recovery.SeenFileEvents = ModelFiles.Events;
  Recovery.Clean = WorkBytes();
}

Bytes NameBytes() {
  Bytes b(Scene.MainFileName.begin(), Scene.MainFileName.end());
  b.push_back('\n');
  return b;
}

// The copy follows the work: written when it is unsaved and changed since, removed when saved.
void KeepCopy() {
  TakeCleanModel();
  const Bytes work = WorkBytes();
  if (work == Recovery.Clean) {
    if (Recovery.CopyOnDisk) RemoveCopy(Recovery.CopyPath);
    Recovery.CopyOnDisk = false;
    Recovery.Written.clear();
    return;
  }
  if (Recovery.CopyOnDisk && work == Recovery.Written) return;
  SaveResult saved = WriteFileAtomically(Recovery.NamePath, NameBytes());
  if (saved.ok()) saved = WriteFileAtomically(Recovery.CopyPath, work);
  if (!saved.ok()) {  // the next look tries again
    if (!Recovery.WriteFailed) {
      std::fprintf(stderr, "orbitaliscope: cannot keep a copy of the unsaved work in %s: %s\n",
                   Recovery.Folder.c_str(), saved.error.c_str());
    }
    Recovery.WriteFailed = true;
    return;
  }
  const bool first = !Recovery.CopyOnDisk;
  Recovery.CopyOnDisk = true;
  Recovery.Written = work;
  if (first) PruneCopies(Recovery.Folder);
}

long ClockHundredths() {
  const ClockTime c = Sys().ReadClock();
  return ((c.hours * 60L + c.minutes) * 60 + c.seconds) * 100 + c.hundredths;
}

// --recover: the newest copy becomes the model, with the main file's name it had.
void RecoverNewestCopy() {
  const std::vector<Copy> copies = Copies(Recovery.Folder);
  if (copies.empty()) {
    std::fprintf(stderr, "orbitaliscope: no unsaved work is kept in %s\n", Recovery.Folder.c_str());
    return;
  }
  const fs::path& path = copies.front().path;
  std::ifstream in(path, std::ios::binary);
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const ObjectsFileData data = ParseObjectsFile(bytes);
  if (!data.error.empty()) {
    std::fprintf(stderr, "orbitaliscope: cannot recover %s: %s\n", path.c_str(), data.error.c_str());
    return;
  }
  TakeObjectsFile(data);
  std::ifstream name_in(NamePathOf(path));
  std::string name;
  if (name_in && std::getline(name_in, name)) AssignCapped(Scene.MainFileName, name, kMainFileNameCapacity);
  // This session carries the copy on.
  std::error_code ec;
  fs::rename(path, Recovery.CopyPath, ec);
  if (!ec) {
    fs::rename(NamePathOf(path), Recovery.NamePath, ec);
    Recovery.CopyOnDisk = true;
    Recovery.Written = WorkBytes();
  }
  std::fprintf(stderr, "orbitaliscope: recovered the unsaved work of %s from %s\n",
               Scene.MainFileName.c_str(), path.c_str());
  RedrawScene();
}

}  // namespace

std::string DefaultRecoveryFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return (fs::path(state) / "orbitaliscope").string();
  const std::string home = UserHomeFolder();
  if (home.empty()) return {};
  return (fs::path(home) / ".local" / "state" / "orbitaliscope").string();
}

std::string OpenRecovery(const std::string& folder, bool recover, std::string& notice,
                         const std::string& how) {
  notice.clear();
  Recovery.Folder.clear();
  if (folder.empty()) return "no folder for the copies of unsaved work is known (HOME is not set)";
  std::error_code ec;
  const fs::path absolute = fs::absolute(folder, ec);
  fs::create_directories(absolute, ec);
  if (ec || !fs::is_directory(absolute)) {
    return "cannot make the folder " + absolute.string() + " for the copies of unsaved work" +
           (ec ? ": " + ec.message() : "");
  }
  fs::permissions(absolute, fs::perms::owner_all, fs::perm_options::replace, ec);
  Recovery.Folder = absolute.string();
  Recovery.Recover = recover;
  PruneCopies(Recovery.Folder);

  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  Recovery.CopyPath =
      (absolute / (std::string(kPrefix) + stamp + "-" + std::to_string(::getpid()) + kSuffix)).string();
  Recovery.NamePath = NamePathOf(Recovery.CopyPath).string();

  const std::vector<Copy> copies = Copies(Recovery.Folder);
  if (!recover && !copies.empty()) {
    notice = "unsaved work from " + LocalTime(copies.front().time) + " is kept in " +
             copies.front().path.string() + "; " + how + " opens it";
  }
  return {};
}

void SetUpRecovery(bool headless, const std::string& dir, bool recover, const std::string& how) {
  if (headless && dir.empty()) {
    if (recover)
      std::fprintf(stderr, "orbitaliscope: --recover needs --recovery-dir DIR in a headless run\n");
    return;
  }
  std::string notice;
  const std::string error = OpenRecovery(dir.empty() ? DefaultRecoveryFolder() : dir, recover, notice, how);
  if (!error.empty()) std::fprintf(stderr, "orbitaliscope: %s\n", error.c_str());
  if (!notice.empty()) std::fprintf(stderr, "orbitaliscope: %s\n", notice.c_str());
}

void StartRecovery() {
  if (Recovery.Folder.empty()) return;
  TakeCleanModel();
  if (Recovery.Recover) RecoverNewestCopy();
  Recovery.Running = true;
  Recovery.LastClock = -1;
  Recovery.Elapsed = 0;
  CatchEndSignals();
  Sys().key_wait_hook = RecoveryTick;
}

void RecoveryTick() {
  if (!Recovery.Running) return;
  TakeCleanModel();
  const long now = ClockHundredths();
  if (Recovery.LastClock >= 0) Recovery.Elapsed += ((now - Recovery.LastClock) % kDay + kDay) % kDay;
  Recovery.LastClock = now;
  if (Recovery.Elapsed < kAutosaveHundredths) return;
  Recovery.Elapsed = 0;
  KeepCopy();
}

void RecoveryAtEnd() {
  if (!Recovery.Running) return;
  Recovery.Running = false;
  KeepCopy();
}

bool WorkUnsaved() {
  TakeCleanModel();
  return WorkBytes() != Recovery.Clean;
}

}  // namespace orb
