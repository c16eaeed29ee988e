/*
 * Confines the running process and carries out one import request inside that confinement.
 * ImportChildMain reads the command line, sets signals, descriptors and resource limits, enters
 * the sandbox, runs the request and writes the reply to the pipe. The order matters: setting
 * limits, closing ranges of descriptors and the Landlock calls are not on the filter's list, so
 * they must come before it is loaded. EnterImportSandbox likewise puts Landlock first and seccomp
 * last. Failures before the work end in an exit code, with the system's reason on the pipe when
 * the sandbox was refused.
 */
#include "convert/import_sandbox.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "convert/convert_assets.h"
#include "convert/import_child.h"
#include "model/foreign_models.h"

namespace orb {

namespace {

// Calls a parser and the runtime under it (allocator, sanitizers, exceptions,
// abort) make, that take nothing from outside the process.
constexpr const char* kAllowed[] = {"read",
                                    "readv",
                                    "pread64",
                                    "preadv",
                                    "preadv2",
                                    "lseek",
                                    "close",
                                    "fstat",
                                    "newfstatat",
                                    "stat",
                                    "lstat",
                                    "statx",
                                    "fstatfs",
                                    "statfs",
                                    "access",
                                    "faccessat",
                                    "faccessat2",
                                    "readlink",
                                    "readlinkat",
                                    "getcwd",
                                    "getdents64",
                                    "brk",
                                    "munmap",
                                    "mremap",
                                    "madvise",
                                    "futex",
                                    "rt_sigaction",
                                    "rt_sigprocmask",
                                    "rt_sigreturn",
                                    "sigaltstack",
                                    "getpid",
                                    "gettid",
                                    "exit",
                                    "exit_group",
                                    "getrandom",
                                    "clock_gettime",
                                    "clock_getres",
                                    "gettimeofday",
                                    "time",
                                    "sched_yield",
                                    "getrlimit",
                                    "getrusage",
                                    "uname",
                                    "sched_getaffinity",
                                    "sysinfo",
                                    "nanosleep",
                                    "clock_nanosleep",
                                    "restart_syscall"};

// Calls that only an attack makes: they end the process.
constexpr const char* kFatal[] = {"execve",  "execveat", "socket",           "socketpair", "connect",
                                  "bind",    "listen",   "accept",           "accept4",    "sendto",
                                  "sendmsg", "ptrace",   "process_vm_writev"};

// Open flags that write or make a file.
constexpr scmp_datum_t kWriting = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND | O_TMPFILE;

// Owns a libseccomp context and gathers rules in it; nothing is enforced until seccomp_load. The
// first error sticks in rc_, so a caller can add a whole list of rules and check ok() once at the
// end.
class Filter {
 public:
  // A call that matches no rule fails with EPERM and the process goes on, so library code that
  // probes for an optional call can fall back.
  Filter() : ctx_(seccomp_init(SCMP_ACT_ERRNO(EPERM))) {}
  ~Filter() {
    if (ctx_ != nullptr) seccomp_release(ctx_);
  }
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;
  bool ok() const { return ctx_ != nullptr && rc_ == 0; }
  // A missing context is given as -ENOMEM, so callers can negate the result for strerror in either
  // case.
  int rc() const { return ctx_ == nullptr ? -ENOMEM : rc_; }
  scmp_filter_ctx ctx() const { return ctx_; }

  // A call by name with up to two argument conditions; names this system does
  // not know are left out.
  void Add(uint32_t action, const char* name, std::initializer_list<scmp_arg_cmp> args = {}) {
    if (ctx_ == nullptr || rc_ != 0) return;
    const int nr = seccomp_syscall_resolve_name(name);
    if (nr == __NR_SCMP_ERROR) return;
    // Conditions passed together must all hold. Alternatives take separate Add calls, as write
    // does for its two descriptors.
    rc_ = seccomp_rule_add_array(ctx_, action, nr, static_cast<unsigned>(args.size()), args.begin());
  }

 private:
  scmp_filter_ctx ctx_;
  int rc_ = 0;
};

// With no attributes, size 0 and the version flag, the call returns the Landlock version instead
// of a descriptor. A kernel without Landlock, or with it turned off, gives an error, which becomes
// 0.
int LandlockVersion() {
  const long v = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return v < 0 ? 0 : static_cast<int>(v);
}

// The ruleset as the kernel's later versions take it; the system's headers may
// be older and know only its first member.
struct Ruleset {
  // Order and width of these members are the kernel's interface: it receives the address and a
  // byte count, so a later member may only be added at the end.
  uint64_t handled_access_fs = 0;
  uint64_t handled_access_net = 0;  // version 4
  uint64_t scoped = 0;              // version 6
};
// Each bit counts within its own member of Ruleset, so a value may stand twice: 1ULL << 0 is TCP
// bind in handled_access_net and abstract sockets in scoped.
constexpr uint64_t kTruncate = 1ULL << 14;          // version 3
constexpr uint64_t kNetBindTcp = 1ULL << 0;         // version 4
constexpr uint64_t kNetConnectTcp = 1ULL << 1;      // version 4
constexpr uint64_t kScopeAbstractUnix = 1ULL << 0;  // version 6
constexpr uint64_t kScopeSignal = 1ULL << 1;        // version 6

// Every access to files the kernel's Landlock knows is handled; reading files
// and folders beneath the folders is the only one granted.  Where the kernel
// scopes them, no signal (a file owner's SIGIO included) and no abstract UNIX
// socket reaches beyond the child.
std::string KeepWithin(const std::vector<std::string>& folders) {
  const int version = LandlockVersion();
  // No Landlock counts as success, and reading is then not held to the folders; HasLandlock lets a
  // caller find out.
  if (version < 1) return {};
  Ruleset attr;
  attr.handled_access_fs =
      LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE |
      LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
      LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
      LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
      LANDLOCK_ACCESS_FS_MAKE_SYM;
  if (version >= 2) attr.handled_access_fs |= LANDLOCK_ACCESS_FS_REFER;
  if (version >= 3) attr.handled_access_fs |= kTruncate;
  // The size covers just the members this kernel version knows, as an older kernel refuses set
  // bits beyond its own structure: 8 bytes for versions 1 to 3, 16 for 4 and 5, 24 from 6 on.
  size_t size = sizeof attr.handled_access_fs;
  if (version >= 4) {
    // No network rule is added below, so handling these two rights denies them for every port.
    attr.handled_access_net = kNetBindTcp | kNetConnectTcp;
    size = offsetof(Ruleset, scoped);
  }
  if (version >= 6) {
    attr.scoped = kScopeAbstractUnix | kScopeSignal;
    size = sizeof attr;
  }
  const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, size, 0));
  if (ruleset < 0) return std::string("landlock: ") + std::strerror(errno);
  std::string error;
  for (const std::string& folder : folders) {
    // O_PATH gives a handle that names the folder without opening it for reading, which is enough
    // for a rule.
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    landlock_path_beneath_attr beneath{};
    beneath.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
    beneath.parent_fd = dir;
    // When open failed, the rule call is skipped and errno is still open's. The text is made
    // before close, which could change errno.
    if (dir < 0 || ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) != 0)
      error = std::string("landlock: ") + std::strerror(errno);
    if (dir >= 0) ::close(dir);
    if (!error.empty()) break;
  }
  // The kernel takes this from an unprivileged process only once no-new-privileges is set, which
  // EnterImportSandbox does first. It cannot be undone.
  if (error.empty() && ::syscall(SYS_landlock_restrict_self, ruleset, 0) != 0)
    error = std::string("landlock: ") + std::strerror(errno);
  ::close(ruleset);
  return error;
}

}  // namespace

bool HasLandlock() {
  return LandlockVersion() >= 1;
}

// The steps are not rolled back: after an error the process may already be partly restricted, so
// the caller should end it, as ImportChildMain does through Refuse.
std::string EnterImportSandbox(int reply_fd, const std::vector<std::string>& folders) {
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    return std::string("no new privileges: ") + std::strerror(errno);
  if (std::string error = KeepWithin(folders); !error.empty()) return error;
  Filter f;
  // The system's own errno when it refuses the filter.
  if (f.ctx() != nullptr) seccomp_attr_set(f.ctx(), SCMP_FLTATR_API_SYSRAWRC, 1);
  for (const char* name : kAllowed) f.Add(SCMP_ACT_ALLOW, name);
  for (const char* name : kFatal) f.Add(SCMP_ACT_KILL_PROCESS, name);
  const auto fd = static_cast<scmp_datum_t>(reply_fd);
  for (const char* name : {"write", "writev"}) {
    f.Add(SCMP_ACT_ALLOW, name, {SCMP_A0(SCMP_CMP_EQ, fd)});
    f.Add(SCMP_ACT_ALLOW, name, {SCMP_A0(SCMP_CMP_EQ, STDERR_FILENO)});
  }
  // The flags are argument 2 of openat but argument 1 of open. O_RDONLY is 0, so O_RDONLY |
  // O_CLOEXEC leaves no bit under the mask and passes, while O_WRONLY or O_RDWR leaves one and
  // fails with EPERM.
  f.Add(SCMP_ACT_ALLOW, "openat", {SCMP_A2(SCMP_CMP_MASKED_EQ, kWriting, 0)});
  f.Add(SCMP_ACT_ALLOW, "open", {SCMP_A1(SCMP_CMP_MASKED_EQ, kWriting, 0)});
  // Memory, but never executable.
  f.Add(SCMP_ACT_ALLOW, "mmap", {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)});
  f.Add(SCMP_ACT_ALLOW, "mprotect", {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)});
  // Signals to itself only (abort), limits read but not set, isatty.
  const auto self = static_cast<scmp_datum_t>(::getpid());
  f.Add(SCMP_ACT_ALLOW, "tgkill", {SCMP_A0(SCMP_CMP_EQ, self)});
  // tkill takes a thread's id, which equals getpid() for the main thread alone.
  f.Add(SCMP_ACT_ALLOW, "tkill", {SCMP_A0(SCMP_CMP_EQ, self)});
  f.Add(SCMP_ACT_ALLOW, "kill", {SCMP_A0(SCMP_CMP_EQ, self)});
  // Process 0 is the caller itself, and a null third argument means that no new limit is given.
  f.Add(SCMP_ACT_ALLOW, "prlimit64", {SCMP_A0(SCMP_CMP_EQ, 0), SCMP_A2(SCMP_CMP_EQ, 0)});
  f.Add(SCMP_ACT_ALLOW, "ioctl", {SCMP_A1(SCMP_CMP_EQ, TCGETS)});
  // The descriptor's and the file's flags, but no copy of a descriptor, no
  // owner of its signals and no signal on input.
  for (const int command : {F_GETFD, F_SETFD, F_GETFL})
    f.Add(SCMP_ACT_ALLOW, "fcntl", {SCMP_A1(SCMP_CMP_EQ, static_cast<scmp_datum_t>(command))});
  f.Add(SCMP_ACT_ALLOW, "fcntl", {SCMP_A1(SCMP_CMP_EQ, F_SETFL), SCMP_A2(SCMP_CMP_MASKED_EQ, O_ASYNC, 0)});
  if (!f.ok()) return std::string("seccomp filter: ") + std::strerror(-f.rc());
  // From here on the filter holds for the life of the process. The destructor of f frees the
  // library's description of it, not the loaded filter.
  if (const int rc = seccomp_load(f.ctx()); rc != 0) return std::string("seccomp: ") + std::strerror(-rc);
  return {};
}

namespace {

// The child's end of the reply pipe, for its stage notes.
int g_stage_fd = -1;

constexpr uint8_t kStageNote[4] = {'O', 'R', 'B', 2};
// A stage's place in this list is the byte sent for it ("pairing" 0, "writing" 2), so reordering
// the names changes what goes over the pipe.
constexpr const char* kStages[] = {"pairing", "simplifying", "writing"};

// Goes on after short writes and interrupted calls. Any other failure ends the process with 1, so
// callers need no check.
void WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) _exit(1);
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// The reason goes out as bare text, not as an encoded reply; the exit code tells the two apart.
[[noreturn]] void Refuse(int fd, const std::string& why) {
  WriteAll(fd, reinterpret_cast<const uint8_t*>(why.data()), why.size());
  _exit(kImporterNoSandbox);
}

// Closes every descriptor from 3 up except keep; 0, 1 and 2 stay. With keep 3 the first range
// would be 3 to 2, which the kernel rejects, so it is skipped; with keep 7 the ranges are 3 to 6
// and 8 upwards.
void CloseAllBut(int keep) {
  const bool below = keep <= 3 || ::close_range(3, static_cast<unsigned>(keep - 1), 0) == 0;
  if (below && ::close_range(static_cast<unsigned>(keep + 1), ~0U, 0) == 0) return;
  // Reached when close_range fails, for example on a kernel without it. Numbers already closed
  // merely give EBADF.
  const long most = std::min(::sysconf(_SC_OPEN_MAX), 1L << 16);
  for (int fd = 3; fd < most; ++fd) {
    if (fd != keep) ::close(fd);
  }
}

// "dir/a.obj" gives "dir", "/a.obj" gives "/", and "a.obj" gives ".".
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
    // The comparison is of text: for a relative path the resolved folder is absolute, so one
    // folder may be listed under two spellings, which just adds a second rule for it.
    if (target != folders.front()) folders.push_back(target);
  }
  return folders;
}

// Installed as the new handler, so a failed operator new ends the child with this code. It
// allocates nothing itself.
[[noreturn]] void OutOfMemory() {
  _exit(kImporterOutOfMemory);
}

#ifndef ORB_ASAN
// The address space of this process, in bytes.
size_t AddressSpace() {
  // The first number in statm is the total mapped size in pages. If it cannot be read, the result
  // is 0.
  size_t pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "re"); f != nullptr) {
    if (std::fscanf(f, "%zu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}
#endif

// The whole text must be one number within the range: "12x", an empty text and an overflowing
// value all fail. out is written even when the result is false.
bool ToInt(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && out >= low && out <= high;
}

struct Command {
  ImportRequest request;
  ImportLimits limits;
  long parent = 0;
};

// The command line ImporterArguments writes; false for anything else.
bool ParseCommand(int argc, char** argv, Command& c) {
  int i = 1;
  long n = 0;
  // Steps i onto the option's value, and the loop's own ++i then moves past it.
  auto value = [&](long low, long high, long& out) {
    return i + 1 < argc && ToInt(argv[++i], low, high, out);
  };
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") break;
    if (a == "--parent") {
      if (!value(1, 1L << 30, c.parent)) return false;
    } else if (a == "--time-limit") {
      if (!value(1, 86400, n)) return false;
      c.limits.time_limit_s = static_cast<int>(n);
    } else if (a == "--memory-limit") {
      // At most 2^20 MiB, so the later product in bytes stays at or below 2^40.
      if (!value(1, 1L << 20, n)) return false;
      c.limits.memory_limit_mib = static_cast<int>(n);
    } else if (a == "--max-points") {
      if (!value(0, kMostForeignPoints, n)) return false;
      c.request.store.max_points = static_cast<int>(n);
    } else if (a == "--careful-up-to") {
      if (!value(0, 1L << 30, n)) return false;
      c.request.store.careful_up_to = static_cast<size_t>(n);
    } else if (a == "--format") {
      if (i + 1 >= argc) return false;
      c.request.format = argv[++i];
    } else if (a == "--no-sandbox") {
      c.limits.sandbox = false;
    } else if (a == "--objects") {
      c.request.store.objects = true;
    } else if (a == "--no-fit") {
      c.request.store.fit = false;
    } else if (a == "--exact") {
      c.request.store.exact = true;
    } else if (a == "--z-up") {
      c.request.z_up = true;
    } else if (a == "--turn") {
      c.request.turn = true;
    } else {
      return false;
    }
  }
  // i stands on "--", and exactly the work and the path must follow. Without "--" i equals argc
  // and the test fails. A path may begin with '-', as it is not read as an option.
  if (i + 3 != argc || c.parent == 0) return false;
  // The index found is cast to ImportWork, so this order must match the enumerators' values.
  static constexpr const char* kWorks[] = {"read", "store", "format", "encode"};
  const auto* work = std::find_if(std::begin(kWorks), std::end(kWorks),
                                  [&](const char* w) { return std::strcmp(w, argv[i + 1]) == 0; });
  if (work == std::end(kWorks)) return false;
  c.request.work = static_cast<ImportWork>(work - std::begin(kWorks));
  c.request.path = argv[i + 2];
  return true;
}

// The model of an encoding, from standard input, in the reply's bytes.
bool ReadModel(MeshModel& model, size_t memory) {
  Bytes bytes;
  uint8_t buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  ImportReply carrier;
  if (!ParseImportReply(bytes.data(), bytes.size(), carrier, memory).empty()) return false;
  model = std::move(carrier.model);
  return true;
}

}  // namespace

// Sends kStageNote and one byte for the stage: "simplifying" adds a 1. Nothing is sent for an
// unknown name, or while g_stage_fd is still -1.
void AnnounceImportStage(const char* stage) {
  if (g_stage_fd < 0) return;
  for (size_t k = 0; k < std::size(kStages); ++k) {
    if (std::strcmp(stage, kStages[k]) != 0) continue;
    uint8_t note[sizeof kStageNote + 1];
    std::memcpy(note, kStageNote, sizeof kStageNote);
    note[sizeof kStageNote] = static_cast<uint8_t>(k);
    WriteAll(g_stage_fd, note, sizeof note);
  }
}

int ImportChildMain(int argc, char** argv, const std::function<void(int)>& hook) {
  Command c;
  if (!ParseCommand(argc, argv, c)) {
    std::fprintf(stderr, "orbitaliscope-import: the program's importer, started by orbitaliscope only\n");
    return kImporterUsage;
  }
  const int fd = kImporterReplyFd;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Checked after the death signal is set: a parent that died earlier would never trigger it, but
  // getppid then no longer gives the expected process.
  if (::getppid() != static_cast<pid_t>(c.parent) || ::fcntl(fd, F_GETFD) < 0) _exit(1);
  // A fault ends the child at once, whatever the parent ignored.
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGXCPU, SIGXFSZ, SIGPIPE, SIGTERM})
    std::signal(sig, SIG_DFL);
  sigset_t all;
  // The set is empty, so this unblocks everything. A blocked mask survives exec and could hold
  // back SIGTERM or SIGXCPU.
  sigemptyset(&all);
  ::sigprocmask(SIG_SETMASK, &all, nullptr);
  CloseAllBut(fd);

  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
  const auto cpu = static_cast<rlim_t>(c.limits.time_limit_s);
  // Counts processor time, not elapsed time: with a limit of 30, SIGXCPU comes at 30 seconds and
  // SIGKILL at 31.
  const rlimit cpu_limit{cpu, cpu + 1};
  ::setrlimit(RLIMIT_CPU, &cpu_limit);
  const size_t memory = static_cast<size_t>(c.limits.memory_limit_mib) * 1024 * 1024;
#ifndef ORB_ASAN
  // AddressSanitizer reserves terabytes of address space: the parent watches
  // the resident memory instead.
  const rlim_t bytes = static_cast<rlim_t>(AddressSpace()) + static_cast<rlim_t>(memory);
  const rlimit as{bytes, bytes};
  ::setrlimit(RLIMIT_AS, &as);
#endif
  std::set_new_handler(OutOfMemory);
  // Comes after the limits and the new handler, so the bytes from standard input are already held
  // to them.
  if (c.request.work == ImportWork::kEncode && !ReadModel(c.request.model, memory)) _exit(1);

  if (c.limits.sandbox) {
    if (const std::string refused = EnterImportSandbox(fd, ReadableFolders(c.request.path)); !refused.empty())
      Refuse(fd, refused);
  }
  ImportReply reply;
  try {
    if (hook) hook(fd);
    // Set just before the work, so no stage note can precede the sandbox.
    g_stage_fd = fd;
    reply = RunImportRequest(c.request);
  } catch (const std::bad_alloc&) {
    // Catches a bad_alloc that did not pass through the new handler, and ends with the same exit
    // code.
    OutOfMemory();
  } catch (const std::exception& e) {
    reply = {};
    // An importer's exception becomes an ordinary reply with exit code 0, unlike a crash.
    reply.error = e.what();
  }
  WriteImportReply(reply, [fd](const uint8_t* p, size_t n) { WriteAll(fd, p, n); });
  // Leaves without running destructors or exit handlers.
  _exit(0);
}

}  // namespace orb
