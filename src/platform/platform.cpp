/*
 * Holds what the backends share: the current platform, the caught end signal, the dropped files
 * and the title. The signal handler only stores a number; KeyWait later turns it into a
 * ProgramExit, while EndSignalAsk hands it back as a request so that a long task can end first.
 * SetSys must run before the first call of Sys.
 */
#include "platform/platform.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

namespace orb {

namespace {
Platform* g_platform = nullptr;
volatile std::sig_atomic_t g_end_signal = 0;

extern "C" void OnEndSignal(int sig) {
  g_end_signal = sig;
}
}  // namespace

void CatchEndSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnEndSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocking read returns EINTR and looks at the flag
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    // A handler already there stays: the window's turns SIGTERM and SIGINT into a quit request.
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) sigaction(sig, &sa, nullptr);
  }
}

int CaughtEndSignal() {
  return static_cast<int>(g_end_signal);
}

void Platform::KeyWait() {
  // SIGTERM is 15, so it ends the program with status 143, and the hook does not run.
  if (const int sig = CaughtEndSignal(); sig != 0) throw ProgramExit{128 + sig};
  if (key_wait_hook) key_wait_hook();
}

Platform& Sys() {
  return *g_platform;
}
void SetSys(Platform* platform) {
  g_platform = platform;
}

BusyAsk Platform::EndSignalAsk() {
  BusyAsk ask;
  if (const int sig = CaughtEndSignal(); sig != 0) {
    ask.quit = true;
    ask.quit_status = 128 + sig;
  }
  return ask;
}

BusyAsk Platform::LookWhileBusy() {
  PumpInput();
  return EndSignalAsk();
}

long Platform::BusyMilliseconds(std::chrono::steady_clock::time_point start) const {
  using namespace std::chrono;
  return static_cast<long>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

std::optional<std::string> Platform::TakeDroppedFile() {
  // Pumped before the test, so that a file just delivered is found even when the queue was empty.
  PumpInput();
  if (drops_.empty()) return std::nullopt;
  std::string path = std::move(drops_.front());
  drops_.pop_front();
  DropTaken(path);
  return path;
}

void Platform::SetTitle(const std::string& title) {
  if (title == title_) return;
  title_ = title;
  ShowTitle(title_);
}

long Platform::ReadStandardInput(uint8_t* buf, size_t size) {
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, size);
    // An interrupted read passes through KeyWait, which throws if an end signal came; after
    // another signal the read starts again.
    if (n >= 0 || errno != EINTR) return n;
    KeyWait();
  }
}

}  // namespace orb
