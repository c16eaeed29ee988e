#include "model/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/platform.h"

namespace orb {

namespace {

constexpr int kMaxLinkHops = 40;
constexpr char kTempName[] = ".orbitaliscope-XXXXXX";

std::string Reason(int error = errno) {
  return std::strerror(error);
}

// While it lives, a signal is ignored: a write into a closed pipe then fails
// with EPIPE.  (A write past the file-size limit fails with EFBIG: the program
// ignores SIGXFSZ for all its writers.)
class SignalIgnored {
 public:
  explicit SignalIgnored(int signal) : signal_(signal) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(signal_, &ignore, &old_);
  }
  ~SignalIgnored() { ::sigaction(signal_, &old_, nullptr); }
  SignalIgnored(const SignalIgnored&) = delete;
  SignalIgnored& operator=(const SignalIgnored&) = delete;

 private:
  int signal_;
  struct sigaction old_ {};
};

bool WriteAll(int fd, const Bytes& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Flushes a folder's entries to the disk; file systems that cannot are let be.
bool FlushFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES;  // a folder we may write but not read
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return ok;
}

// A device or a pipe: there is no file to replace.  A pipe that nobody reads
// fails at once instead of waiting for a reader.
SaveResult WriteInPlace(const std::string& path, const Bytes& data) {
  SaveResult r;
  r.left = SaveResult::Left::NoFile;
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    r.error = Reason();
    if (fd >= 0) ::close(fd);
    return r;
  }
  if (!WriteAll(fd, data)) r.error = Reason();
  if (::close(fd) != 0 && r.ok()) r.error = Reason();
  return r;
}

}  // namespace

std::string FollowLinks(std::string path, std::string* error) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n < 0 || static_cast<size_t>(n) >= sizeof target) {
      *error = n < 0 ? Reason() : Reason(ENAMETOOLONG);
      return {};
    }
    std::string next(target, static_cast<size_t>(n));
    if ((next.empty() || next.front() != '/') && path.find('/') != std::string::npos)
      next = FolderOf(path) + "/" + next;
    path = std::move(next);
  }
  *error = Reason(ELOOP);
  return {};
}

bool MemorySource::Read(size_t n, Bytes& out) {
  const size_t take = std::min(n, bytes_.size() - taken_);
  out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(taken_),
             bytes_.begin() + static_cast<std::ptrdiff_t>(taken_ + take));
  taken_ += take;
  return take == n;
}

FileSource::FileSource(const std::string& name) {
  if (name.empty()) {
    fd_ = STDIN_FILENO;
    standard_input_ = true;
    return;
  }
  // Opened without waiting (a named pipe with no writer would block the open), then what was
  // opened is checked: only a regular file is read.
  fd_ = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    open_error_ = Reason();
    return;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    open_error_ = Reason();
  } else if (S_ISDIR(st.st_mode)) {
    open_error_ = "it is a folder";
  } else if (!S_ISREG(st.st_mode)) {
    open_error_ = kNotRegularFile;
  }
}

FileSource::~FileSource() {
  if (fd_ >= 0 && !standard_input_) ::close(fd_);
}

bool FileSource::Read(size_t n, Bytes& out) {
  if (!open_error_.empty()) return false;
  uint8_t buf[4096];
  while (n > 0) {
    const size_t want = std::min(n, sizeof buf);
    const long got = standard_input_ ? Sys().ReadStandardInput(buf, want) : ::read(fd_, buf, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      error_ = Reason();
      return false;
    }
    if (got == 0) {
      if (standard_input_ && taken_ == 0) open_error_ = "the standard input is at its end";
      return false;
    }
    out.insert(out.end(), buf, buf + got);
    taken_ += static_cast<size_t>(got);
    n -= static_cast<size_t>(got);
  }
  return true;
}

SaveResult WriteFileAtomically(const std::string& name, const Bytes& data) {
  const SignalIgnored closed_pipe(SIGPIPE);
  SaveResult r;
  if (name.empty()) {
    if (!WriteAll(STDOUT_FILENO, data)) r.error = Reason();
    r.left = SaveResult::Left::NoFile;
    return r;
  }
  const std::string path = FollowLinks(name, &r.error);
  if (!r.ok()) return r;

  // The new file takes the old one's permissions; a file made new gets the usual ones.
  struct stat old {};
  const bool replaces = ::stat(path.c_str(), &old) == 0;
  if (replaces && S_ISDIR(old.st_mode)) {
    r.error = "it is a folder";
    return r;
  }
  if (replaces && !S_ISREG(old.st_mode)) return WriteInPlace(path, data);
  mode_t mode = 0666;
  if (replaces) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }

  const std::string folder = FolderOf(path);
  std::string temp = folder + "/" + kTempName;
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    r.error = Reason();
    return r;
  }
  if (replaces && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
    (void)!::fchown(fd, old.st_uid, old.st_gid);  // where allowed
  if (!WriteAll(fd, data) || ::fchmod(fd, mode) != 0 || (::fsync(fd) != 0 && errno != EINVAL))
    r.error = Reason();
  if (::close(fd) != 0 && r.ok()) r.error = Reason();
  if (r.ok() && ::rename(temp.c_str(), path.c_str()) != 0) r.error = Reason();
  if (!r.ok()) {
    ::unlink(temp.c_str());
    return r;
  }
  if (!FlushFolder(folder)) {
    r.error = Reason();
    r.left = SaveResult::Left::NewFileUnflushed;
  }
  return r;
}

std::vector<std::string> SaveFailureLines(const std::string& name, const SaveResult& result) {
  std::vector<std::string> lines = {"cannot save " + ShownName(name, "output"), result.error};
  if (result.left == SaveResult::Left::OldFile) lines.emplace_back("the file on disk is as it was");
  if (result.left == SaveResult::Left::NewFileUnflushed)
    lines.emplace_back("the new file may not be on the disk");
  return lines;
}

std::vector<std::string> FitLines(const std::vector<std::string>& lines, size_t width) {
  std::vector<std::string> out;
  width = std::max<size_t>(width, 1);
  for (const std::string& line : lines) {
    std::string_view rest = line;
    if (rest.empty()) out.emplace_back();
    while (!rest.empty()) {
      if (rest.size() <= width) {
        out.emplace_back(rest);
        break;
      }
      // At the last blank that leaves the piece within the width, unless the word
      // after it is longer than a line: that one is cut after its last slash within
      // the line (a path breaks between its folders), else where the line ends.
      const size_t blank = rest.substr(0, width + 1).find_last_of(' ');
      size_t cut = width;
      if (blank != std::string_view::npos && blank > 0) {
        const size_t word_end = std::min(rest.find(' ', blank + 1), rest.size());
        if (word_end - (blank + 1) <= width) cut = rest.find_last_not_of(' ', blank) + 1;
      }
      if (cut == width) {
        const size_t slash = rest.substr(0, width).find_last_of('/');
        const size_t word_start = blank == std::string_view::npos ? 0 : blank + 1;
        if (slash != std::string_view::npos && slash + 1 > word_start) cut = slash + 1;
      }
      out.emplace_back(rest.substr(0, cut));
      rest.remove_prefix(cut);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace orb
