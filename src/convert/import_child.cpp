#include "convert/import_child.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "convert/import_sandbox.h"

#if defined(__SANITIZE_ADDRESS__)
#define ORB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORB_ASAN 1
#endif
#endif

namespace orb {

namespace {

using Clock = std::chrono::steady_clock;

ImportChildHook g_hook = nullptr;
// The child's end of the reply pipe, for its stage notes.
int g_stage_fd = -1;

// A stage note: "ORB", 2 and the stage's number, before the reply.
constexpr uint8_t kStageNote[4] = {'O', 'R', 'B', 2};
constexpr const char* kStages[] = {"pairing", "simplifying", "writing"};
constexpr size_t kStageNoteSize = sizeof kStageNote + 1;

// How the child ends when it cannot go on; the parent tells them apart.
constexpr int kExitOutOfMemory = 121;
constexpr int kExitNoSandbox = 122;

#ifdef ORB_ASAN
// AddressSanitizer reserves terabytes of address space, so the memory limit is
// the parent's watch on the child's resident memory instead of RLIMIT_AS.
constexpr bool kWatchResident = true;
#else
constexpr bool kWatchResident = false;
#endif

// Pages of this process: its address space and what of it is resident.
bool ReadStatm(pid_t pid, size_t& size, size_t& resident) {
  char name[64];
  std::snprintf(name, sizeof name, "/proc/%d/statm", static_cast<int>(pid));
  FILE* f = std::fopen(name, "re");
  if (f == nullptr) return false;
  const bool ok = std::fscanf(f, "%zu %zu", &size, &resident) == 2;
  std::fclose(f);
  return ok;
}

void WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) _exit(1);
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void CloseAllBut(int keep) {
  const bool below = keep <= 3 || ::close_range(3, static_cast<unsigned>(keep - 1), 0) == 0;
  if (below && ::close_range(static_cast<unsigned>(keep + 1), ~0U, 0) == 0) return;
  const long most = std::min(::sysconf(_SC_OPEN_MAX), 1L << 16);
  for (int fd = 3; fd < most; ++fd) {
    if (fd != keep) ::close(fd);
  }
}

// The descriptor pointed at /dev/null.
bool Silence(int target, int mode) {
  const int null = ::open("/dev/null", mode | O_CLOEXEC);
  if (null < 0) return false;
  if (null == target) return true;  // it was closed
  const bool done = ::dup2(null, target) == target;
  ::close(null);
  return done;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The folder of the name given and, when it is a link, the folder of the file
// it leads to: the reader sees the files beside either.
std::vector<std::string> ReadableFolders(const std::string& path) {
  std::vector<std::string> folders{FolderOf(path)};
  if (char* resolved = ::realpath(path.c_str(), nullptr); resolved != nullptr) {
    const std::string target = FolderOf(resolved);
    std::free(resolved);
    if (target != folders.front()) folders.push_back(target);
  }
  return folders;
}

[[noreturn]] void OutOfMemory() {
  _exit(kExitOutOfMemory);
}

[[noreturn]] void RunChild(int fd, const std::string& path, const ImportLimits& limits, ImportBody body,
                           size_t address_space, pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) _exit(1);
  // A fault ends the child at once, without a handler of the parent's.
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGXCPU, SIGPIPE, SIGTERM})
    std::signal(sig, SIG_DFL);
  sigset_t all;
  sigemptyset(&all);
  ::sigprocmask(SIG_SETMASK, &all, nullptr);
  // A parent started without standard input or output has its pipe there.
  if (fd <= STDERR_FILENO) fd = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (fd < 0) _exit(1);
  CloseAllBut(fd);
  // Nothing of the parent's terminal: no input to be signalled by, no output to
  // write on; and the library's own complaints would break the one line the
  // parent says.
  if (!Silence(STDIN_FILENO, O_RDONLY) || !Silence(STDOUT_FILENO, O_WRONLY) ||
      !Silence(STDERR_FILENO, O_WRONLY)) {
    const std::string refused = std::string("no /dev/null: ") + std::strerror(errno);
    WriteAll(fd, reinterpret_cast<const uint8_t*>(refused.data()), refused.size());
    _exit(kExitNoSandbox);
  }

  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
  const auto cpu = static_cast<rlim_t>(limits.time_limit_s);
  const rlimit cpu_limit{cpu, cpu + 1};
  ::setrlimit(RLIMIT_CPU, &cpu_limit);
  if (!kWatchResident) {
    const rlim_t bytes =
        static_cast<rlim_t>(address_space) + static_cast<rlim_t>(limits.memory_limit_mib) * 1024 * 1024;
    const rlimit as{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &as);
  }
  std::set_new_handler(OutOfMemory);

  if (limits.sandbox) {
    if (const std::string refused = EnterImportSandbox(fd, ReadableFolders(path)); !refused.empty()) {
      WriteAll(fd, reinterpret_cast<const uint8_t*>(refused.data()), refused.size());
      _exit(kExitNoSandbox);
    }
  }
  if (g_hook != nullptr) g_hook(fd);
  g_stage_fd = fd;
  ImportReply reply;
  try {
    reply = body(path);
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  } catch (const std::exception& e) {
    reply = {};
    reply.error = e.what();
  }
  WriteImportReply(reply, [fd](const uint8_t* p, size_t n) { WriteAll(fd, p, n); });
  _exit(0);
}

std::string SignalName(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "segmentation fault";
    case SIGABRT:
      return "abort";
    case SIGBUS:
      return "bus error";
    case SIGFPE:
      return "arithmetic fault";
    case SIGILL:
      return "illegal instruction";
    case SIGTRAP:
      return "trap";
    case SIGKILL:
      return "killed";
    default:
      return "signal " + std::to_string(sig);
  }
}

enum class Stop { kNone, kTime, kMemory, kReplyTooLong, kCancelled };

// How often the watch of the limits is called while the parent waits.
constexpr int kWatchMs = 25;

// Waits for the child to end, until the deadline: on its pidfd where the
// system has them, otherwise by looking now and then; the watch may cancel.
bool WaitFor(pid_t pid, int pidfd, Clock::time_point deadline, const std::function<bool()>& watch,
             bool& cancelled, int& status) {
  for (int nap = 1;; nap = std::min(nap * 2, 20)) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return false;
    if (watch && watch()) {
      cancelled = true;
      return false;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    if (watch) left = std::min<long long>(left, kWatchMs);
    if (pidfd >= 0) {
      pollfd pfd{pidfd, POLLIN, 0};
      ::poll(&pfd, 1, static_cast<int>(left));
    } else {
      ::usleep(static_cast<useconds_t>(std::min<long long>(nap, left)) * 1000);
    }
  }
}

}  // namespace

void SetImportChildHook(ImportChildHook hook) {
  g_hook = hook;
}

void AnnounceImportStage(const char* stage) {
  if (g_stage_fd < 0) return;
  for (size_t k = 0; k < std::size(kStages); ++k) {
    if (std::strcmp(stage, kStages[k]) != 0) continue;
    uint8_t note[kStageNoteSize];
    std::memcpy(note, kStageNote, sizeof kStageNote);
    note[sizeof kStageNote] = static_cast<uint8_t>(k);
    WriteAll(g_stage_fd, note, sizeof note);
  }
}

ImportOutcome ImportInChild(const std::string& path, const ImportLimits& limits, ImportBody body,
                            const ImportStage& stage) {
  ImportOutcome out;
  auto fail = [&out](std::string why) {
    out.failure = std::move(why);
    out.reply = {};
    return out;
  };
  auto crash = [&out, &fail](std::string why) {
    out.crashed = true;
    return fail(std::move(why));
  };
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0)
    return fail("cannot read " + path + ": no pipe for the importer: " + std::strerror(errno));
  size_t pages = 0, resident = 0;
  ReadStatm(::getpid(), pages, resident);
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int e = errno;
    ::close(p[0]);
    ::close(p[1]);
    return fail("cannot read " + path + ": no process for the importer: " + std::strerror(e));
  }
  if (pid == 0) {
    ::close(p[0]);
    RunChild(p[1], path, limits, body, pages * page, parent);
  }
  ::close(p[1]);
  // A larger pipe takes a large model in fewer turns.
  ::fcntl(p[0], F_SETPIPE_SZ, 1 << 20);
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));

  const size_t memory = static_cast<size_t>(limits.memory_limit_mib) * 1024 * 1024;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(limits.time_limit_s);
  // Room for the longest reply taken, made once: reading stops at it, and the buffer never
  // grows past it (a growing vector would ask for twice as much).  The pages are only
  // taken as the reply fills them.
  Bytes bytes;
  bytes.reserve(memory / 2 + (size_t{1} << 20));
  size_t reply_at = 0;  // where the reply starts, after the stage notes
  bool notes_done = false;
  Stop stop = Stop::kNone;
  constexpr size_t kChunk = 1 << 20;
  while (stop == Stop::kNone) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      stop = Stop::kTime;
      break;
    }
    if (limits.watch && limits.watch()) {
      stop = Stop::kCancelled;
      break;
    }
    pollfd pfd{p[0], POLLIN, 0};
    const int timeout =
        static_cast<int>(kWatchResident || limits.watch ? std::min<long long>(left, kWatchMs) : left);
    const int ready = ::poll(&pfd, 1, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      const size_t at = bytes.size();
      bytes.resize(at + kChunk);
      const ssize_t n = ::read(p[0], bytes.data() + at, kChunk);
      bytes.resize(at + static_cast<size_t>(std::max<ssize_t>(n, 0)));
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
      while (!notes_done && bytes.size() - reply_at >= sizeof kStageNote) {
        if (std::memcmp(bytes.data() + reply_at, kStageNote, sizeof kStageNote) != 0) {
          notes_done = true;
        } else if (bytes.size() - reply_at >= kStageNoteSize) {
          const uint8_t k = bytes[reply_at + sizeof kStageNote];
          if (k < std::size(kStages)) {
            out.stage = kStages[k];
            if (stage) stage(kStages[k]);
          }
          reply_at += kStageNoteSize;
        } else {
          break;
        }
      }
      // The child holds each vertex and face in at least twice the bytes of
      // its reply, so a true reply is at most half its memory limit.
      if (bytes.size() > memory / 2) stop = Stop::kReplyTooLong;
    }
    size_t child_pages = 0, child_resident = 0;
    if (kWatchResident && ReadStatm(pid, child_pages, child_resident) && child_resident > resident &&
        (child_resident - resident) * page > memory) {
      stop = Stop::kMemory;
    }
  }
  ::close(p[0]);
  // Read while the child's memory is given back.
  // Its bytes and what they become within the memory limit together.
  std::string malformed;
  if (stop == Stop::kNone) {
    malformed = ParseImportReply(bytes.data() + reply_at, bytes.size() - reply_at, out.reply,
                                 memory - std::min(memory, bytes.size()));
    if (malformed == kReplyTooLarge) stop = Stop::kMemory;
  }
  int status = 0;
  bool cancelled = false;
  if (stop != Stop::kNone ||
      !WaitFor(pid, pidfd, stop == Stop::kNone ? deadline : Clock::now(), limits.watch, cancelled, status)) {
    if (stop == Stop::kNone) stop = cancelled ? Stop::kCancelled : Stop::kTime;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (pidfd >= 0) ::close(pidfd);

  const std::string seconds = std::to_string(limits.time_limit_s) + " s";
  const std::string mib = std::to_string(limits.memory_limit_mib) + " MiB";
  const std::string damaged = ": the file is damaged, or not a model of this kind";
  if (stop == Stop::kCancelled) {
    fail("the import of " + path + " was cancelled");
    out.cancelled = true;
    return out;
  }
  const bool cpu = WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU;
  if (stop == Stop::kTime || cpu) {
    out.timed_out = true;
    return fail("the importer did not finish within " + seconds + " on " + path +
                ": the file is damaged, or needs a longer --time-limit");
  }
  if (stop == Stop::kMemory || (WIFEXITED(status) && WEXITSTATUS(status) == kExitOutOfMemory)) {
    return fail("the importer needed more than " + mib + " on " + path +
                ": the file is damaged, or needs a larger --memory-limit");
  }
  if (stop == Stop::kReplyTooLong) {
    return fail("the importer sent back a malformed reply on " + path + " (longer than " +
                std::to_string(limits.memory_limit_mib / 2) + " MiB)" + damaged);
  }
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) {
    return fail("the importer was stopped by its sandbox on " + path +
                " (it tried to start a program, open a connection or write a file): the file is damaged, or "
                "made to attack");
  }
  if (WIFSIGNALED(status)) {
    return crash("the importer crashed on " + path + " (" + SignalName(WTERMSIG(status)) + ")" + damaged);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kExitNoSandbox) {
    std::string why(bytes.begin(), bytes.begin() + static_cast<long>(std::min<size_t>(bytes.size(), 200)));
    for (char& c : why) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    return fail("cannot read " + path + ": the system refuses the importer's sandbox (" + why +
                "), and a model file is not read without it; --no-sandbox reads it unprotected");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return crash("the importer crashed on " + path + " (exit status " + std::to_string(WEXITSTATUS(status)) +
                 ")" + damaged);
  }
  if (!malformed.empty())
    return fail("the importer sent back a malformed reply on " + path + " (" + malformed + ")" + damaged);
  return out;
}

}  // namespace orb
