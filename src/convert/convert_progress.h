// The progress of a long conversion on a terminal: one line, rewritten in
// place, that tells the stage and the time taken so far.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace orb {

class ConvertProgress {
 public:
  // Shows nothing unless enabled, and nothing before delay has passed.
  ConvertProgress(int fd, bool enabled, std::string name, std::chrono::milliseconds delay);
  ~ConvertProgress();
  ConvertProgress(const ConvertProgress&) = delete;
  ConvertProgress& operator=(const ConvertProgress&) = delete;

  // "reading", "pairing", "simplifying", "writing": a string that lives on.
  void Stage(const char* stage);
  // Clears the line for good; messages follow on a clean line.
  void Stop();
  // Runs write (a line of output) on a clean line; the progress comes back below it.
  void Aside(const std::function<void()>& write);

 private:
  void Run();
  void Show();
  void Clear();

  int fd_;
  std::string name_;
  std::chrono::milliseconds delay_;
  std::chrono::steady_clock::time_point start_;
  std::atomic<const char*> stage_{"reading"};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool shown_ = false;
  std::thread ticker_;
};

}  // namespace orb
