/*
 * Runs one import request in a separate importer process and turns whatever becomes of it into an
 * ImportOutcome. ImportInChild finds the executable, builds its arguments, spawns it with a pipe
 * for the reply, and reads that pipe against a deadline while it takes the stage notes off the
 * front of the stream. When the pipe ends, the rest is parsed as the reply, the child is waited
 * for or killed, and the reason reading stopped is weighed together with the exit status. The test
 * hook is the only state kept between calls, so it must be set before the import it is meant for.
 */
#include "convert/import_child.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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
#include <functional>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace orb {

namespace {

using Clock = std::chrono::steady_clock;

// ImporterArguments reads both; while g_hook is empty the option is left out, whatever the
// argument holds.
std::string g_hook, g_hook_argument;

// A stage note: "ORB", 2 and the stage's number, before the reply.
constexpr uint8_t kStageNote[4] = {'O', 'R', 'B', 2};
// Indexed by the byte after a note's prefix, so 1 reads as "simplifying"; another order would
// change what the child's notes mean.
constexpr const char* kStages[] = {"pairing", "simplifying", "writing"};
constexpr size_t kStageNoteSize = sizeof kStageNote + 1;

constexpr const char* kImporterName = "orbitaliscope-import";

#ifdef ORB_ASAN
// AddressSanitizer reserves terabytes of address space, so the memory limit is
// the parent's watch on the child's resident memory instead of RLIMIT_AS.
constexpr bool kWatchResident = true;
#else
// With false, the loop in ImportInChild never asks for the child's memory, and without a watch it
// can sleep until data or the deadline comes.
constexpr bool kWatchResident = false;
#endif

// Pages of this process: its address space and what of it is resident.
bool ReadStatm(pid_t pid, size_t& size, size_t& resident) {
  char name[64];
  std::snprintf(name, sizeof name, "/proc/%d/statm", static_cast<int>(pid));
  // The "e" opens it close-on-exec, so a process started meanwhile by another thread does not
  // inherit it.
  FILE* f = std::fopen(name, "re");
  if (f == nullptr) return false;
  const bool ok = std::fscanf(f, "%zu %zu", &size, &resident) == 2;
  std::fclose(f);
  return ok;
}

// A descriptor above those the child's start lays out (0 to 3), or -1.
int Above(int fd) {
  // Spawn puts the reply on 3 before it puts the input on 0, so an input that happened to be 3
  // would be overwritten. A negative descriptor passes through, which lets a caller wrap the call
  // that opens it: -1 stays -1, 2 moves to 10 or above, 7 stays 7.
  if (fd < 0 || fd > kImporterReplyFd) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  // When the move fails the original is closed all the same, so the caller holds one usable
  // descriptor or none.
  return moved;
}

// The model of an encoding, in a file of memory the child reads as its input.
int ModelInput(const MeshModel& model) {
  const int fd = ::memfd_create("orbitaliscope-model", MFD_CLOEXEC);
  if (fd < 0) return -1;
  // A reply with only its model set takes the plain model branch of WriteImportReply, so the model
  // travels in the same form in both directions.
  ImportReply carrier;
  carrier.model = model;
  bool ok = true;
  WriteImportReply(carrier, [fd, &ok](const uint8_t* p, size_t n) {
    // A write may take only part of the piece, so the rest is offered again. After a failure ok
    // stays false and the later pieces are dropped.
    while (ok && n > 0) {
      const ssize_t w = ::write(fd, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      if (w > 0) {
        p += w;
        n -= static_cast<size_t>(w);
      }
    }
  });
  // The child's descriptor 0 shares this file offset; without the rewind it would start reading at
  // the end and find nothing.
  if (!ok || ::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The sanitizers' options of this process, and nothing else of its environment.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string v = *e;
    for (const char* name : {"ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS="}) {
      // rfind with position 0 is a test for a prefix: "ASAN_OPTIONS=x" passes, "MY_ASAN_OPTIONS=x"
      // does not.
      if (v.rfind(name, 0) == 0) env.push_back(v);
    }
  }
  return env;
}

// Starts the importer with the reply pipe as descriptor 3, input (or
// /dev/null) as 0, /dev/null as 1 and 2, no other descriptor, every signal
// as by default and none blocked.  0 or the system's error.
int Spawn(const std::string& exe, const std::vector<std::string>& args, int reply_fd, int input_fd,
          pid_t& pid) {
  // argv and envp hold bare pointers into args and env, so both must stay alive and unchanged
  // until posix_spawn has returned.
  std::vector<std::string> env = ChildEnvironment();
  std::vector<char*> argv{const_cast<char*>(kImporterName)}, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // The actions run in the order they are added. The copy made by dup2 is without the
  // close-on-exec flag of its source, so it stays open in the importer.
  posix_spawn_file_actions_adddup2(&actions, reply_fd, kImporterReplyFd);
  if (input_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input_fd, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // This must stay the last action: the sources of the copies above lie over 3 themselves and
  // would be closed before they were used.
  posix_spawn_file_actions_addclosefrom_np(&actions, kImporterReplyFd + 1);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // Ignored signals and the blocked mask are inherited through exec, so a SIGPIPE ignored by this
  // process would stay ignored in the importer.
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // posix_spawn returns the error number instead of setting errno, so rc goes straight to the
  // caller's message.
  const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc;
}

// Words for the crash message. SIGXCPU and SIGSYS have none here because ImportInChild gives them
// messages of their own before it asks for a name.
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

// Why the parent gave up reading. kNone covers the end of the pipe and also a failed poll or read;
// the parse and the exit status then decide.
enum class Stop { kNone, kTime, kMemory, kReplyTooLong, kCancelled };

// How often the watch of the limits is called while the parent waits.
constexpr int kWatchMs = 25;

// Waits for the child to end, until the deadline: on its pidfd where the
// system has them, otherwise by looking now and then; the watch may cancel.
bool WaitFor(pid_t pid, int pidfd, Clock::time_point deadline, const std::function<bool()>& watch,
             bool& cancelled, int& status) {
  // Without a pidfd the naps grow 1, 2, 4, 8, 16, 20 ms and stay at 20, so a child that ends soon
  // is noticed soon and a slow one costs little.
  for (int nap = 1;; nap = std::min(nap * 2, 20)) {
    // Asked before the clock, so a child that has already ended counts as ended even when the
    // deadline has just passed.
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return false;
    if (watch && watch()) {
      cancelled = true;
      return false;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // Wakes at least every 25 ms so that a cancel does not wait for the child.
    if (watch) left = std::min<long long>(left, kWatchMs);
    // A pidfd becomes readable when its process ends, so poll returns at once then; the next turn
    // collects the status.
    if (pidfd >= 0) {
      pollfd pfd{pidfd, POLLIN, 0};
      ::poll(&pfd, 1, static_cast<int>(left));
    } else {
      ::usleep(static_cast<useconds_t>(std::min<long long>(nap, left)) * 1000);
    }
  }
}

}  // namespace

// Holds for each later import until it is set again; an empty name turns the hook off.
void SetImportChildHook(std::string name, std::string argument) {
  g_hook = std::move(name);
  g_hook_argument = std::move(argument);
}

std::string ImporterPath() {
  char self[4096];
  // readlink writes no terminating zero, so the string below is built from the length n.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string folder(self, static_cast<size_t>(n));
  // Keeps the slash: "/opt/bin/orb" becomes "/opt/bin/", to which the candidates are appended.
  folder.erase(folder.find_last_of('/') + 1);
  for (const std::string& candidate :
       {folder + kImporterName, folder + "../libexec/orbitaliscope/" + kImporterName}) {
    // A folder can pass the X_OK test too, so the candidate must also be a regular file.
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

std::vector<std::string> ImporterArguments(const ImportRequest& request, const ImportLimits& limits) {
  // Indexed by the value of ImportWork, so the order must follow the enum.
  static constexpr const char* kWorks[] = {"read", "store", "format", "encode"};
  std::vector<std::string> args{"--parent",       std::to_string(::getpid()),
                                "--time-limit",   std::to_string(limits.time_limit_s),
                                "--memory-limit", std::to_string(limits.memory_limit_mib)};
  if (!limits.sandbox) args.emplace_back("--no-sandbox");
  if (request.work == ImportWork::kStore) {
    if (request.store.objects) args.emplace_back("--objects");
    if (!request.store.fit) args.emplace_back("--no-fit");
    if (request.store.exact) args.emplace_back("--exact");
    args.insert(args.end(), {"--max-points", std::to_string(request.store.max_points)});
    // SIZE_MAX stands for no such limit and is expressed by leaving the option out.
    if (request.store.careful_up_to != SIZE_MAX)
      args.insert(args.end(), {"--careful-up-to", std::to_string(request.store.careful_up_to)});
  }
  if (request.work == ImportWork::kFormat || request.work == ImportWork::kEncode)
    args.insert(args.end(), {"--format", request.format});
  if (request.z_up) args.emplace_back("--z-up");
  if (request.turn) args.emplace_back("--turn");
  if (!g_hook.empty()) args.insert(args.end(), {"--test-hook", g_hook, g_hook_argument});
  // The "--" ends the options, so a path such as "-x.obj" is taken as a file name; nothing may be
  // added after it but the work and the path.
  args.insert(args.end(), {"--", kWorks[static_cast<int>(request.work)], request.path});
  return args;
}

// Once the child runs, there is no return before it has been collected, by WaitFor or after the
// kill, and the pipe and pidfd are closed. A new early return belongs before the spawn or after
// that point.
ImportOutcome ImportInChild(const ImportRequest& request, const ImportLimits& limits,
                            const ImportStage& stage) {
  const std::string& path = request.path;
  ImportOutcome out;
  // Empties the reply, so a half-useful one never goes with a failure, but keeps the stage
  // reached. It returns a copy of out, so flags must be set before the call or on out afterwards.
  auto fail = [&out](std::string why) {
    out.failure = std::move(why);
    out.reply = {};
    return out;
  };
  auto crash = [&out, &fail](std::string why) {
    out.crashed = true;
    return fail(std::move(why));
  };
  const std::string exe = ImporterPath();
  if (exe.empty()) {
    return fail("cannot read " + path + ": the program's importer (" + kImporterName +
                ") is not installed beside it; install the program again");
  }
  // Stays -1 for the other kinds of work, and Spawn then gives the child /dev/null as its input.
  int input = -1;
  if (request.work == ImportWork::kEncode && (input = Above(ModelInput(request.model))) < 0)
    return fail("cannot read " + path + ": no room for the model for the importer: " + std::strerror(errno));
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) {
    // Saved first, because close may change errno.
    const int e = errno;
    if (input >= 0) ::close(input);
    return fail("cannot read " + path + ": no pipe for the importer: " + std::strerror(e));
  }
  p[0] = Above(p[0]);
  p[1] = Above(p[1]);
  size_t pages = 0, resident = 0;
  // The parent's own resident pages are the base that the memory watch below subtracts from the
  // child's.
  ReadStatm(::getpid(), pages, resident);
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  pid_t pid = -1;
  const int spawned =
      p[0] < 0 || p[1] < 0 ? errno : Spawn(exe, ImporterArguments(request, limits), p[1], input, pid);
  if (input >= 0) ::close(input);
  if (spawned != 0) {
    if (p[0] >= 0) ::close(p[0]);
    if (p[1] >= 0) ::close(p[1]);
    return fail("cannot read " + path + ": the importer " + exe +
                " does not start: " + std::strerror(spawned));
  }
  ::close(p[1]);
  // A larger pipe takes a large model in fewer turns.
  ::fcntl(p[0], F_SETPIPE_SZ, 1 << 20);
  // Gives -1 where the kernel has no such call, and WaitFor then falls back on its naps.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));

  // Widened before multiplying: 2048 * 1024 * 1024 is 2^31, one more than a 32-bit int holds.
  const size_t memory = static_cast<size_t>(limits.memory_limit_mib) * 1024 * 1024;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(limits.time_limit_s);
  // Room for the longest reply taken, made once: reading stops at it, and the buffer never
  // grows past it (a growing vector would ask for twice as much).  The pages are only
  // taken as the reply fills them.
  Bytes bytes;
  bytes.reserve(memory / 2 + (size_t{1} << 20));
  // After two notes of 5 bytes each this is 10; the notes stay in the buffer and are stepped over.
  size_t reply_at = 0;  // where the reply starts, after the stage notes
  bool notes_done = false;
  Stop stop = Stop::kNone;
  constexpr size_t kChunk = 1 << 20;
  while (stop == Stop::kNone) {
    // Checked on every turn, so a child that keeps sending cannot outlast the deadline.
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
      // As much as the pipe holds, up to a chunk: no more of the buffer is filled than is read
      // (at the end, none: the read gives 0).
      int waiting = 0;
      if (::ioctl(p[0], FIONREAD, &waiting) != 0) waiting = static_cast<int>(kChunk);
      // At least 1, because a read of 0 bytes would give 0 even while the child still holds the
      // pipe open, and that would pass for the end.
      const size_t want = std::clamp<size_t>(static_cast<size_t>(std::max(waiting, 0)), 1, kChunk);
      const size_t at = bytes.size();
      bytes.resize(at + want);
      const ssize_t n = ::read(p[0], bytes.data() + at, want);
      bytes.resize(at + static_cast<size_t>(std::max<ssize_t>(n, 0)));
      // The read gives 0 only when every copy of the write end is closed, which is why the parent
      // closes its own right after the spawn.
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
      // One read may bring several notes and the start of the reply, or only part of a note; a
      // note without its number waits for the next read.
      while (!notes_done && bytes.size() - reply_at >= sizeof kStageNote) {
        // A reply starts with the same three letters but has 1 as its fourth byte. The first
        // mismatch ends the search, so the same bytes inside a reply are never taken for a note.
        if (std::memcmp(bytes.data() + reply_at, kStageNote, sizeof kStageNote) != 0) {
          notes_done = true;
        } else if (bytes.size() - reply_at >= kStageNoteSize) {
          const uint8_t k = bytes[reply_at + sizeof kStageNote];
          // An unknown number is not reported, but its note is still stepped over.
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
    // With a limit of 2048 MiB and 300 MiB received, 1748 MiB are left for the parsed reply. The
    // min keeps the unsigned difference from wrapping.
    malformed = ParseImportReply(bytes.data() + reply_at, bytes.size() - reply_at, out.reply,
                                 memory - std::min(memory, bytes.size()));
    if (malformed == kReplyTooLarge) stop = Stop::kMemory;
  }
  int status = 0;
  bool cancelled = false;
  // A child may close the pipe and run on, so the wait keeps to the same deadline. If reading was
  // stopped, it is killed without waiting.
  if (stop != Stop::kNone ||
      !WaitFor(pid, pidfd, stop == Stop::kNone ? deadline : Clock::now(), limits.watch, cancelled, status)) {
    if (stop == Stop::kNone) stop = cancelled ? Stop::kCancelled : Stop::kTime;
    ::kill(pid, SIGKILL);
    // Collects the killed child, again after an interrupting signal, so that no zombie is left.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (pidfd >= 0) ::close(pidfd);

  const std::string seconds = std::to_string(limits.time_limit_s) + " s";
  const std::string mib = std::to_string(limits.memory_limit_mib) + " MiB";
  const std::string damaged = ": the file is damaged, or not a model of this kind";
  // The parent's own reasons come before the status: a child it killed shows SIGKILL and would
  // otherwise be reported as a crash.
  if (stop == Stop::kCancelled) {
    fail("the import of " + path + " was cancelled");
    out.cancelled = true;
    return out;
  }
  // SIGXCPU is how the kernel reports that the CPU time limit ran out, so it counts as a timeout
  // like the parent's clock.
  const bool cpu = WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU;
  if (stop == Stop::kTime || cpu) {
    out.timed_out = true;
    return fail("the importer did not finish within " + seconds + " on " + path +
                ": the file is damaged, or needs a longer --time-limit");
  }
  if (stop == Stop::kMemory || (WIFEXITED(status) && WEXITSTATUS(status) == kImporterOutOfMemory)) {
    return fail("the importer needed more than " + mib + " on " + path +
                ": the file is damaged, or needs a larger --memory-limit");
  }
  if (stop == Stop::kReplyTooLong) {
    return fail("the importer sent back a malformed reply on " + path + " (longer than " +
                std::to_string(limits.memory_limit_mib / 2) + " MiB)" + damaged);
  }
  // SIGSYS is the signal by which a seccomp filter stops a forbidden system call.
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) {
    return fail("the importer was stopped by its sandbox on " + path +
                " (it tried to start a program, open a connection or write a file): the file is damaged, or "
                "made to attack");
  }
  if (WIFSIGNALED(status)) {
    return crash("the importer crashed on " + path + " (" + SignalName(WTERMSIG(status)) + ")" + damaged);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kImporterNoSandbox) {
    // With this status the pipe's bytes are shown as plain text, not as a reply: at most 200 of
    // them, with control characters as spaces. The test must precede the one on malformed, which
    // such text also sets.
    std::string why(bytes.begin(), bytes.begin() + static_cast<long>(std::min<size_t>(bytes.size(), 200)));
    for (char& c : why) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    return fail("cannot read " + path + ": the system refuses the importer's sandbox (" + why +
                "), and a model file is not read without it; --no-sandbox reads it unprotected");
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kImporterUsage) {
    return fail("cannot read " + path + ": the importer " + exe +
                " does not take the program's request: it is of another version; install the program again");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return crash("the importer crashed on " + path + " (exit status " + std::to_string(WEXITSTATUS(status)) +
                 ")" + damaged);
  }
  // Judged last, because a child that crashed also leaves a cut reply, and the crash is the better
  // explanation.
  if (!malformed.empty())
    return fail("the importer sent back a malformed reply on " + path + " (" + malformed + ")" + damaged);
  return out;
}

}  // namespace orb
