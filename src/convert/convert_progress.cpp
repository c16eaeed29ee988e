/*
 * A ticker thread redraws one status line about every 100 ms once the delay has passed. It holds
 * mutex_ except while it waits on wake_, so Aside gets its turn between two redraws, and stopping_
 * and shown_ change without a race. Stage takes no lock, which is why stage_ is atomic.
 */
#include "convert/convert_progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace orb {

ConvertProgress::ConvertProgress(int fd, bool enabled, std::string name, std::chrono::milliseconds delay)
    : fd_(fd), name_(std::move(name)), delay_(delay), start_(std::chrono::steady_clock::now()) {
  if (enabled) ticker_ = std::thread([this] { Run(); });
}

ConvertProgress::~ConvertProgress() {
  Stop();
}

void ConvertProgress::Stage(const char* stage) {
  stage_.store(stage);
}

void ConvertProgress::Stop() {
  if (!ticker_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  ticker_.join();
  // Needs no lock: the joined ticker cannot draw the line again.
  Clear();
}

void ConvertProgress::Aside(const std::function<void()>& write) {
  std::lock_guard lock(mutex_);
  Clear();
  write();
}

void ConvertProgress::Clear() {
  if (!shown_) return;
  constexpr char kClear[] = "\r\033[K";
  [[maybe_unused]] const ssize_t n = ::write(fd_, kClear, sizeof kClear - 1);
  shown_ = false;
}

void ConvertProgress::Run() {
  std::unique_lock lock(mutex_);
  if (wake_.wait_for(lock, delay_, [this] { return stopping_; })) return;
  do {
    Show();
  } while (!wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; }));
}

void ConvertProgress::Show() {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  char line[512];
  const int n = std::snprintf(line, sizeof line, "\r\033[Korbitaliscope convert: %s %s, %.1f s",
                              stage_.load(), name_.c_str(), seconds);
  if (n <= 0) return;
  // snprintf returns the length it wanted: a long name may give 600 where line holds 511
  // characters and the final zero.
  const size_t size = std::min(static_cast<size_t>(n), sizeof line - 1);
  if (::write(fd_, line, size) > 0) shown_ = true;
}

}  // namespace orb
