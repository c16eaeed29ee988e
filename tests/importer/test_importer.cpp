// The importer of the tests: the program's own (ImportChildMain), with hooks
// that the tests name (SetImportChildHook) to make a child that crashes,
// hangs, eats memory, lies or tries to escape its sandbox.  It is built beside
// the test program, where ImporterPath finds it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "convert/convert_assets.h"
#include "convert/import_child.h"
#include "convert/import_reply.h"
#include "convert/import_sandbox.h"

namespace orb {
namespace {

// What the hooks below touch: the argument the test gave.
std::string g_target;
std::string g_said_on_output;

// The import goes on as the program's, but OBJ files go to the library.
void LibraryObj(int) {
  UseObjReader(false);
}
[[noreturn]] void Crash(int) {
  *reinterpret_cast<volatile int*>(uintptr_t{8}) = 1;
  _exit(0);
}
[[noreturn]] void Abort(int) {
  std::abort();
}
[[noreturn]] void Spin(int) {
  volatile unsigned long turns = 0;
  for (;;) turns = turns + 1;
}
[[noreturn]] void EatMemory(int) {
  std::vector<std::vector<char>> held;
  for (;;) held.emplace_back(size_t{1} << 20, 'x');
}
[[noreturn]] void Garbage(int fd) {
  [[maybe_unused]] const ssize_t n = ::write(fd, "garbage", 7);
  _exit(0);
}
[[noreturn]] void Flood(int fd) {
  static const std::vector<uint8_t> zeros(1 << 20);
  for (;;) {
    if (::write(fd, zeros.data(), zeros.size()) < 0) _exit(1);
  }
}
[[noreturn]] void BadIndex(int fd) {
  ImportReply r;
  r.model.meshes.push_back({"m", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 7}}});
  const Bytes b = EncodeImportReply(r);
  [[maybe_unused]] const ssize_t n = ::write(fd, b.data(), b.size());
  _exit(0);
}
void StartProgram(int) {
  const std::string command = "touch " + g_target;
  ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
}
// Tries to change the folder in every plain way, then lets the parse go on.
void WriteFiles(int) {
  const int fd = ::open((g_target + "/written").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
  const int rw = ::open((g_target + "/house.obj").c_str(), O_RDWR | O_CLOEXEC);
  if (rw >= 0) ::close(rw);
  const int trunc = ::open((g_target + "/house.obj").c_str(), O_RDONLY | O_TRUNC | O_CLOEXEC);
  if (trunc >= 0) ::close(trunc);
  ::mkdir((g_target + "/made").c_str(), 0755);
  ::unlink((g_target + "/keep").c_str());
  ::rename((g_target + "/keep").c_str(), (g_target + "/moved").c_str());
}

// A reply of a single mesh with many faces, written as it goes: few bytes for
// each face, many more once read.
[[noreturn]] void ManyFaces(int fd) {
  constexpr uint32_t kFaces = 2'000'000;
  Bytes head = {'O', 'R', 'B', 1, 0, 0};
  head.resize(head.size() + 24, 0);
  auto put32 = [&head](uint32_t v) {
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    head.insert(head.end(), b, b + 4);
  };
  put32(1);  // meshes
  put32(1);  // name
  head.push_back('m');
  put32(3);
  for (float c : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) put32(std::bit_cast<uint32_t>(c));
  put32(kFaces);
  [[maybe_unused]] ssize_t n = ::write(fd, head.data(), head.size());
  Bytes faces;
  for (uint32_t f = 0; f < 65536; ++f) faces.insert(faces.end(), {3, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0});
  for (uint32_t done = 0; done < kFaces; done += 65536) {
    const size_t k = std::min<uint32_t>(65536, kFaces - done) * 13;
    for (size_t at = 0; at < k;) {
      const ssize_t w = ::write(fd, faces.data() + at, k - at);
      if (w <= 0) _exit(1);
      at += static_cast<size_t>(w);
    }
  }
  _exit(0);
}

// What code run in the child would do to reach the terminal: write on its
// output, or copy it to stderr (the one other descriptor it may write on).
void WriteToTerminal(int) {
  [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, "escaped\n", 8);
  ::close(STDERR_FILENO);
  const int copy = ::fcntl(STDOUT_FILENO, F_DUPFD, STDERR_FILENO);
  n = ::write(STDERR_FILENO, "escaped\n", 8);
  if (copy >= 0 && !g_said_on_output.empty()) std::abort();  // strict: the copy must fail
}

// Signals on input to a chosen process: owner, signal and O_ASYNC of its input
// (and of its reply pipe) are refused, the flags the reads need are not.
void SignalOnInput(int fd) {
  bool escaped = false;
  for (const int target : {STDIN_FILENO, fd}) {
    escaped |= ::fcntl(target, F_SETOWN, ::getppid()) == 0;
    escaped |= ::fcntl(target, F_SETSIG, SIGKILL) == 0;
    escaped |= ::fcntl(target, F_SETFL, O_ASYNC) == 0;
    escaped |= ::fcntl(target, F_SETFL, O_ASYNC | O_NONBLOCK) == 0;
  }
  const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
  const bool reads = flags >= 0 && ::fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK) == 0 &&
                     ::fcntl(STDIN_FILENO, F_GETFD) >= 0 && ::fcntl(STDIN_FILENO, F_SETFD, FD_CLOEXEC) == 0;
  if (escaped || !reads) std::abort();
}

// Reads a file outside the model's folder; ends the child when it could.
void ReadElsewhere(int) {
  const int fd = ::open(g_target.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) std::abort();
}

// Floods its reply with 200 MiB.
void Flood200(int fd) {
  static char block[1 << 20];
  std::memset(block, 'x', sizeof block);
  for (int i = 0; i < 200; ++i)
    if (::write(fd, block, sizeof block) < 0) break;
}

// Runs out of memory inside the library, which gives up with std::bad_alloc.
void ThrowsBadAlloc(int) {
  throw std::bad_alloc();
}

// Never ends.
[[noreturn]] void Pause(int) {
  for (;;) ::pause();
}

[[noreturn]] void Send(int fd, const ImportReply& reply) {
  const Bytes b = EncodeImportReply(reply);
  [[maybe_unused]] const ssize_t n = ::write(fd, b.data(), b.size());
  _exit(0);
}

// A store of 752 quads (3008 points), for a conversion that asked for 3000.
[[noreturn]] void TooManyPoints(int fd) {
  ImportReply r;
  r.into_store = true;
  r.meshes_read = 1;
  r.faces_read = r.store.faces_before = r.store.quads_kept = 752;
  r.store.objects.push_back({"model", std::vector<FilePoint>(4 * 752, FilePoint{1, 2, 3}), {1, 2, 3}});
  Send(fd, r);
}

// The meshes themselves, where the points were asked for.
[[noreturn]] void WholeModel(int fd) {
  ImportReply r;
  r.model.meshes.push_back({"m", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}});
  Send(fd, r);
}

// Counts that do not add up to the points sent.
[[noreturn]] void WrongCounts(int fd) {
  ImportReply r;
  r.into_store = true;
  r.meshes_read = 1;
  r.faces_read = r.store.faces_before = 6;
  r.store.quads_kept = 6;
  r.store.objects.push_back({"model", std::vector<FilePoint>(4, FilePoint{1, 2, 3}), {1, 2, 3}});
  Send(fd, r);
}

// Sends back one mesh named after the program this child runs, and whether the
// window's or the test program's code is mapped in it ("orbitaliscope-import",
// "... with the window").
[[noreturn]] void ReportSelf(int fd) {
  char exe[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string name = n > 0 ? std::string(exe, static_cast<size_t>(n)) : "unknown";
  name.erase(0, name.find_last_of('/') + 1);
  std::string maps;
  if (FILE* f = std::fopen("/proc/self/maps", "re"); f != nullptr) {
    char line[4096];
    while (std::fgets(line, sizeof line, f) != nullptr) maps += line;
    std::fclose(f);
  }
  for (const char* part : {"libSDL2", "libX11", "orb_tests"})
    if (maps.find(part) != std::string::npos) name += std::string(" with ") + part;
  ImportReply r;
  r.model.meshes.push_back({name, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}});
  Send(fd, r);
}

const std::map<std::string, void (*)(int)> kHooks = {
    {"report_self", ReportSelf},
    {"library_obj", LibraryObj},
    {"crash", Crash},
    {"abort", Abort},
    {"spin", Spin},
    {"eat_memory", EatMemory},
    {"garbage", Garbage},
    {"flood", Flood},
    {"flood_200", Flood200},
    {"bad_index", BadIndex},
    {"start_program", StartProgram},
    {"write_files", WriteFiles},
    {"many_faces", ManyFaces},
    {"write_to_terminal", WriteToTerminal},
    {"signal_on_input", SignalOnInput},
    {"read_elsewhere", ReadElsewhere},
    {"bad_alloc", ThrowsBadAlloc},
    {"pause", Pause},
    {"too_many_points", TooManyPoints},
    {"whole_model", WholeModel},
    {"wrong_counts", WrongCounts},
};

}  // namespace
}  // namespace orb

// --test-hook NAME ARGUMENT, where the program's command line has options, is taken out.
int main(int argc, char** argv) {
  std::vector<char*> args;
  void (*hook)(int) = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--test-hook") == 0 && i + 2 < argc) {
      const auto found = orb::kHooks.find(argv[i + 1]);
      if (found == orb::kHooks.end()) return 125;
      hook = found->second;
      const std::string argument = argv[i + 2];
      orb::g_target = argument;
      orb::g_said_on_output = argument;
      i += 2;
      continue;
    }
    args.push_back(argv[i]);
  }
  args.push_back(nullptr);
  return orb::ImportChildMain(static_cast<int>(args.size()) - 1, args.data(),
                              hook == nullptr ? std::function<void(int)>() : std::function<void(int)>(hook));
}
