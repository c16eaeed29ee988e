/* A library for LD_PRELOAD that writes down the flushes and renames of the
 * program it is loaded into, in the order they succeed, one a line, to the file
 * named by ORB_FLUSH_LOG:
 *   fsync PATH        fsync or fdatasync of the file or folder at PATH
 *   rename FROM TO    rename, renameat or renameat2
 * Paths are absolute, with their links resolved. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void Log(const char* what, const char* a, const char* b) {
  const char* log = getenv("ORB_FLUSH_LOG");
  if (log == NULL) return;
  const int saved = errno;
  char line[3 * PATH_MAX + 32];
  const int n = snprintf(line, sizeof line, "%s %s%s%s\n", what, a, b != NULL ? " " : "", b != NULL ? b : "");
  const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    if (n > 0) (void)!write(fd, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
    close(fd);
  }
  errno = saved;
}

/* The path an open descriptor names. */
static void PathOfFd(int fd, char* out, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, out, size - 1);
  out[n < 0 ? 0 : n] = '\0';
}

/* A name relative to a folder descriptor, made absolute: its folder resolved
 * and its last part kept, so that it may name a file that does not exist. */
static void PathAt(int dirfd, const char* name, char* out, size_t size) {
  char joined[2 * PATH_MAX + 2];
  if (name[0] == '/' || dirfd == AT_FDCWD) {
    snprintf(joined, sizeof joined, "%s", name);
  } else {
    char folder[PATH_MAX];
    PathOfFd(dirfd, folder, sizeof folder);
    snprintf(joined, sizeof joined, "%s/%s", folder, name);
  }
  const char* slash = strrchr(joined, '/');
  const char* last = slash != NULL ? slash + 1 : joined;
  char folder[PATH_MAX];
  if (slash == NULL) {
    snprintf(folder, sizeof folder, ".");
  } else if (slash == joined) {
    snprintf(folder, sizeof folder, "/");
  } else {
    snprintf(folder, sizeof folder, "%.*s", (int)(slash - joined), joined);
  }
  char resolved[PATH_MAX];
  if (realpath(folder, resolved) == NULL) snprintf(resolved, sizeof resolved, "%s", folder);
  snprintf(out, size, "%s/%s", strcmp(resolved, "/") == 0 ? "" : resolved, last);
}

static void* Next(const char* name) {
  return dlsym(RTLD_NEXT, name);
}

static int LogFlush(int fd, int result) {
  if (result == 0) {
    char path[PATH_MAX];
    PathOfFd(fd, path, sizeof path);
    Log("fsync", path, NULL);
  }
  return result;
}

int fsync(int fd) {
  int (*real)(int) = (int (*)(int))Next("fsync");
  return LogFlush(fd, real(fd));
}

int fdatasync(int fd) {
  int (*real)(int) = (int (*)(int))Next("fdatasync");
  return LogFlush(fd, real(fd));
}

static int LogRename(int olddirfd, const char* from, int newdirfd, const char* to, int result) {
  if (result == 0) {
    char a[2 * PATH_MAX];
    char b[2 * PATH_MAX];
    PathAt(olddirfd, from, a, sizeof a);
    PathAt(newdirfd, to, b, sizeof b);
    Log("rename", a, b);
  }
  return result;
}

int rename(const char* from, const char* to) {
  int (*real)(const char*, const char*) = (int (*)(const char*, const char*))Next("rename");
  return LogRename(AT_FDCWD, from, AT_FDCWD, to, real(from, to));
}

int renameat(int olddirfd, const char* from, int newdirfd, const char* to) {
  int (*real)(int, const char*, int, const char*) =
      (int (*)(int, const char*, int, const char*))Next("renameat");
  return LogRename(olddirfd, from, newdirfd, to, real(olddirfd, from, newdirfd, to));
}

int renameat2(int olddirfd, const char* from, int newdirfd, const char* to, unsigned int flags) {
  int (*real)(int, const char*, int, const char*, unsigned int) =
      (int (*)(int, const char*, int, const char*, unsigned int))Next("renameat2");
  return LogRename(olddirfd, from, newdirfd, to, real(olddirfd, from, newdirfd, to, flags));
}
