// The progress of a long conversion on a terminal: one line, rewritten in
// place, that tells the stage and the time taken so far.  It has no thread of
// its own (the import forks its child, which must not inherit one): the wait
// for the child ticks it, and so does every new stage.
#pragma once

#include <chrono>
#include <functional>
#include <string>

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
  // Shows the line when the delay has passed, at most every 100 ms.
  void Tick();
  // Clears the line for good; messages follow on a clean line.
  void Stop();
  // Runs write (a line of output) on a clean line; the progress comes back below it.
  void Aside(const std::function<void()>& write);

 private:
  void Show();
  void Clear();

  int fd_;
  bool enabled_;
  std::string name_;
  std::chrono::milliseconds delay_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point shown_at_{};
  const char* stage_ = "reading";
  bool shown_ = false;
};

}  // namespace orb
