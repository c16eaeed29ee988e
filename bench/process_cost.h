// A command run as a whole process, for the benchmarks that set the program beside
// another: its wall time and its peak resident memory.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct ProcessCost {
  double seconds = 0;
  double peak_mb = 0;
  bool ok = false;
};

// Wall time, and the peak resident memory of the process or of its largest child.
inline ProcessCost RunProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(126);
    ::execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  ProcessCost cost;
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return cost;
  cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return cost;
}

// The fastest of the runs, and the largest peak.
struct Best {
  double seconds = 1e9;
  double peak_mb = 0;
  int runs = 0;
  void Add(const ProcessCost& c) {
    if (!c.ok) return;
    seconds = std::min(seconds, c.seconds);
    peak_mb = std::max(peak_mb, c.peak_mb);
    ++runs;
  }
};

}  // namespace bench
