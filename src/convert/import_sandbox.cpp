#include "convert/import_sandbox.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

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

class Filter {
 public:
  Filter() : ctx_(seccomp_init(SCMP_ACT_ERRNO(EPERM))) {}
  ~Filter() {
    if (ctx_ != nullptr) seccomp_release(ctx_);
  }
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;
  bool ok() const { return ctx_ != nullptr && rc_ == 0; }
  int rc() const { return ctx_ == nullptr ? -ENOMEM : rc_; }
  scmp_filter_ctx ctx() const { return ctx_; }

  // A call by name with up to two argument conditions; names this system does
  // not know are left out.
  void Add(uint32_t action, const char* name, std::initializer_list<scmp_arg_cmp> args = {}) {
    if (ctx_ == nullptr || rc_ != 0) return;
    const int nr = seccomp_syscall_resolve_name(name);
    if (nr == __NR_SCMP_ERROR) return;
    rc_ = seccomp_rule_add_array(ctx_, action, nr, static_cast<unsigned>(args.size()), args.begin());
  }

 private:
  scmp_filter_ctx ctx_;
  int rc_ = 0;
};

int LandlockVersion() {
  const long v = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return v < 0 ? 0 : static_cast<int>(v);
}

// The ruleset as the kernel's later versions take it; the system's headers may
// be older and know only its first member.
struct Ruleset {
  uint64_t handled_access_fs = 0;
  uint64_t handled_access_net = 0;  // version 4
  uint64_t scoped = 0;              // version 6
};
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
  size_t size = sizeof attr.handled_access_fs;
  if (version >= 4) {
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
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    landlock_path_beneath_attr beneath{};
    beneath.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
    beneath.parent_fd = dir;
    if (dir < 0 || ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) != 0)
      error = std::string("landlock: ") + std::strerror(errno);
    if (dir >= 0) ::close(dir);
    if (!error.empty()) break;
  }
  if (error.empty() && ::syscall(SYS_landlock_restrict_self, ruleset, 0) != 0)
    error = std::string("landlock: ") + std::strerror(errno);
  ::close(ruleset);
  return error;
}

}  // namespace

bool HasLandlock() {
  return LandlockVersion() >= 1;
}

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
  f.Add(SCMP_ACT_ALLOW, "openat", {SCMP_A2(SCMP_CMP_MASKED_EQ, kWriting, 0)});
  f.Add(SCMP_ACT_ALLOW, "open", {SCMP_A1(SCMP_CMP_MASKED_EQ, kWriting, 0)});
  // Memory, but never executable.
  f.Add(SCMP_ACT_ALLOW, "mmap", {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)});
  f.Add(SCMP_ACT_ALLOW, "mprotect", {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)});
  // Signals to itself only (abort), limits read but not set, isatty.
  const auto self = static_cast<scmp_datum_t>(::getpid());
  f.Add(SCMP_ACT_ALLOW, "tgkill", {SCMP_A0(SCMP_CMP_EQ, self)});
  f.Add(SCMP_ACT_ALLOW, "tkill", {SCMP_A0(SCMP_CMP_EQ, self)});
  f.Add(SCMP_ACT_ALLOW, "kill", {SCMP_A0(SCMP_CMP_EQ, self)});
  f.Add(SCMP_ACT_ALLOW, "prlimit64", {SCMP_A0(SCMP_CMP_EQ, 0), SCMP_A2(SCMP_CMP_EQ, 0)});
  f.Add(SCMP_ACT_ALLOW, "ioctl", {SCMP_A1(SCMP_CMP_EQ, TCGETS)});
  // The descriptor's and the file's flags, but no copy of a descriptor, no
  // owner of its signals and no signal on input.
  for (const int command : {F_GETFD, F_SETFD, F_GETFL})
    f.Add(SCMP_ACT_ALLOW, "fcntl", {SCMP_A1(SCMP_CMP_EQ, static_cast<scmp_datum_t>(command))});
  f.Add(SCMP_ACT_ALLOW, "fcntl", {SCMP_A1(SCMP_CMP_EQ, F_SETFL), SCMP_A2(SCMP_CMP_MASKED_EQ, O_ASYNC, 0)});
  if (!f.ok()) return std::string("seccomp filter: ") + std::strerror(-f.rc());
  if (const int rc = seccomp_load(f.ctx()); rc != 0) return std::string("seccomp: ") + std::strerror(-rc);
  return {};
}

}  // namespace orb
