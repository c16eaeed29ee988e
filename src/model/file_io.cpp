#include "model/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace orb {

namespace {
constexpr size_t kReadLimit = 1 << 20;  // far beyond any model the store can hold

std::string Reason() {
  return std::strerror(errno);
}

bool WriteAll(int fd, const Bytes& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

std::string ReadWholeFile(const std::string& name, Bytes& out) {
  out.clear();
  int fd = name.empty() ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Reason();
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    if (!name.empty()) ::close(fd);
    return "it is a folder";
  }
  uint8_t buf[65536];
  std::string error;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = Reason();
      break;
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
    if (out.size() > kReadLimit) {
      error = "the file is too big";
      break;
    }
  }
  if (!name.empty()) ::close(fd);
  return error;
}

std::string WriteFileAtomically(const std::string& name, const Bytes& data) {
  if (name.empty()) {
    if (!WriteAll(STDOUT_FILENO, data)) return Reason();
    return {};
  }
  std::string tmp = name + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return Reason();
  // A replaced file keeps its permissions; a new one gets the usual ones.
  struct stat st {};
  mode_t mode = 0666;
  if (::stat(name.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  std::string error;
  if (!WriteAll(fd, data) || ::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) error = Reason();
  if (::close(fd) != 0 && error.empty()) error = Reason();
  if (error.empty() && ::rename(tmp.c_str(), name.c_str()) != 0) error = Reason();
  if (!error.empty()) ::unlink(tmp.c_str());
  return error;
}

}  // namespace orb
