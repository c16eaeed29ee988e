/*
 * Draws one status line on a descriptor and takes it away again, driven wholly by its callers'
 * calls. Stage and Tick decide by the clock whether to redraw, Show writes, and Clear erases only
 * while shown_ says that a line stands there.
 */
#include "convert/convert_progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace orb {

ConvertProgress::ConvertProgress(int fd, bool enabled, std::string name, std::chrono::milliseconds delay)
    : fd_(fd),
      enabled_(enabled),
      name_(std::move(name)),
      delay_(delay),
      start_(std::chrono::steady_clock::now()) {}

ConvertProgress::~ConvertProgress() {
  Stop();
}

void ConvertProgress::Stage(const char* stage) {
  stage_ = stage;
  // A new stage is shown at once once the line is up.
  if (shown_) shown_at_ = {};
  Tick();
}

void ConvertProgress::Tick() {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // The zeroed shown_at_ that Stage and Aside leave lifts the 100 ms wait, but not the delay
  // counted from start_.
  if (now - start_ < delay_ || now - shown_at_ < std::chrono::milliseconds(100)) return;
  shown_at_ = now;
  Show();
}

void ConvertProgress::Stop() {
  Clear();
  enabled_ = false;
}

void ConvertProgress::Aside(const std::function<void()>& write) {
  Clear();
  write();
  shown_at_ = {};
}

void ConvertProgress::Clear() {
  if (!shown_) return;
  constexpr char kClear[] = "\r\033[K";
  [[maybe_unused]] const ssize_t n = ::write(fd_, kClear, sizeof kClear - 1);
  shown_ = false;
}

void ConvertProgress::Show() {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  char line[512];
  const int n = std::snprintf(line, sizeof line, "\r\033[Korbitaliscope convert: %s %s, %.1f s", stage_,
                              name_.c_str(), seconds);
  if (n <= 0) return;
  // snprintf returns the length it wanted, so a long name is cut at 511 bytes instead of read past
  // line.
  const size_t size = std::min(static_cast<size_t>(n), sizeof line - 1);
  if (::write(fd_, line, size) > 0) shown_ = true;
}

}  // namespace orb
