// The import of other programs' files in its child: the reply and its reader,
// children that crash, hang, eat memory or lie on purpose, the sandbox, and
// damaged copies of Debian's test models.
#include "convert/import_child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <regex>
#include <vector>

#include "convert/convert_assets.h"
#include "convert/convert_progress.h"
#include "convert/import_reply.h"
#include "convert/import_sandbox.h"
#include "damaged_models.h"
#include "support.h"

namespace orb {
namespace {

namespace fs = std::filesystem;

// The counts 2, 3 and 5 differ so that swapped fields would show, and the meshes mix four-cornered
// and three-cornered faces with a negative, a fractional and a very large coordinate. The byte
// offsets further down are worked out from the first mesh, so its four-letter name and its four
// vertices can't change without them.
ImportReply TwoMeshes() {
  ImportReply r;
  r.info = {2, 3, 5};
  r.model.meshes.push_back({"quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}});
  r.model.meshes.push_back({"tri", {{0, 0, 1.5}, {-2, 0, 1}, {0, 3e9, 1}}, {{0, 1, 2}, {2, 1, 0}}});
  return r;
}

// Compares coordinates exactly, with no tolerance, so a value that was rounded on its way through
// the reply counts as a difference. The mesh and vertex counts are compared before the loops,
// which keeps the indexing into b within bounds.
bool SameModel(const MeshModel& a, const MeshModel& b) {
  if (a.meshes.size() != b.meshes.size() || a.screen_axes != b.screen_axes) return false;
  for (size_t m = 0; m < a.meshes.size(); ++m) {
    const Mesh& x = a.meshes[m];
    const Mesh& y = b.meshes[m];
    if (x.name != y.name || x.faces != y.faces || x.vertices.size() != y.vertices.size()) return false;
    for (size_t v = 0; v < x.vertices.size(); ++v) {
      if (x.vertices[v].x != y.vertices[v].x || x.vertices[v].y != y.vertices[v].y ||
          x.vertices[v].z != y.vertices[v].z)
        return false;
    }
  }
  return true;
}

// Returns the reader's reason for refusing the bytes, or an empty string when they form a valid
// reply. That is separate from r.error, the message a valid reply may carry.
std::string Parse(const Bytes& b, ImportReply& r) {
  return ParseImportReply(b.data(), b.size(), r);
}

TEST(ImportReplyTest, ComesBackAsItWasSentAndItsErrorsWithoutControlCharacters) {
  const ImportReply sent = TwoMeshes();
  ImportReply got;
  ASSERT_EQ(Parse(EncodeImportReply(sent), got), "");
  EXPECT_TRUE(SameModel(got.model, sent.model));
  EXPECT_EQ(got.info.split, 2u);
  EXPECT_EQ(got.info.lines, 3u);
  EXPECT_EQ(got.info.points, 5u);
  EXPECT_EQ(got.error, "");

  ImportReply error;
  error.error =
      "bad token\n\x1b[2Jhere \xc2\x9b"
      "2J\xff caf\xc3\xa9";
  ASSERT_EQ(Parse(EncodeImportReply(error), got), "");
  EXPECT_EQ(got.error, "bad token  [2Jhere   2J  caf\xc3\xa9");
  EXPECT_TRUE(got.model.meshes.empty());

  ImportReply named = TwoMeshes();
  named.model.meshes[0].name =
      "\xc2\x9b"
      "2J\x1b\x80q\xc3\xa9";
  ASSERT_EQ(Parse(EncodeImportReply(named), got), "");
  EXPECT_EQ(got.model.meshes[0].name, "__2J__q\xc3\xa9");
}

// What a reply becomes in memory is counted before it is made: within the
// limit it is read, past it refused with nothing made.
TEST(ImportReplyTest, WhatItMakesInMemoryStaysWithinTheLimit) {
  const Bytes good = EncodeImportReply(TwoMeshes());
  ImportReply got;
  ASSERT_EQ(ParseImportReply(good.data(), good.size(), got, 4096), "");
  EXPECT_TRUE(SameModel(got.model, TwoMeshes().model));
  for (const size_t limit : {size_t{0}, size_t{100}, size_t{300}}) {
    EXPECT_EQ(ParseImportReply(good.data(), good.size(), got, limit), std::string(kReplyTooLarge)) << limit;
    EXPECT_TRUE(got.model.meshes.empty()) << limit;
  }
}

// Offsets in the reply of TwoMeshes: the start, the first mesh's name and counts.
constexpr size_t kHead = 4 + 1 + 1 + 24 + 4;
// The mesh count ends at kHead, 34. The name's length takes 34 to 37 and "quad" 38 to 41, so the
// vertex count is at 42. Four vertices of 12 bytes run from 46 to 93, the face count is at 94 and
// the first face at 98.
constexpr size_t kFirstVertexCount = kHead + 4 + 4;
constexpr size_t kFirstCoordinate = kFirstVertexCount + 4;
constexpr size_t kFirstFaceCount = kFirstCoordinate + 4 * 12;
constexpr size_t kFirstFace = kFirstFaceCount + 4;

TEST(ImportReplyTest, AnythingMalformedIsRefusedAndLeavesNothing) {
  const Bytes good = EncodeImportReply(TwoMeshes());
  auto put32 = [](Bytes b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  Bytes nan = good;
  const float q = std::numeric_limits<float>::quiet_NaN();
  std::memcpy(nan.data() + kFirstCoordinate + 4, &q, 4);
  Bytes infinite = good;
  const float inf = std::numeric_limits<float>::infinity();
  std::memcpy(infinite.data() + kFirstCoordinate, &inf, 4);
  Bytes five = good;
  five[kFirstFace] = 5;
  Bytes control = good;
  control[kHead + 4] = '\n';
  Bytes c1 = good;  // U+009B, the one-byte CSI of a terminal
  c1[kHead + 4] = 0xc2;
  c1[kHead + 5] = 0x9b;
  Bytes broken = good;
  broken[kHead + 5] = 0xff;
  Bytes trailing = good;
  trailing.push_back(0);
  Bytes axes = good;
  axes[5] = 3;
  Bytes kind = good;
  kind[4] = 7;
  const Bytes empty_error = {'O', 'R', 'B', 1, 1, 0, 0, 0, 0};
  struct Case {
    const char* what;
    Bytes bytes;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, "it does not start as a reply"},
      {"another start", put32(good, 0, 0x12345678), "it does not start as a reply"},
      {"kind", kind, "it is of an unknown kind"},
      {"axes", axes, "its head is cut or wrong"},
      {"mesh count", put32(good, kHead - 4, 0xffffffffu), "its mesh count runs past the end"},
      {"vertex count", put32(good, kFirstVertexCount, 1u << 30), "a vertex count runs past the end"},
      {"face count", put32(good, kFirstFaceCount, 1u << 30), "a face count runs past the end"},
      {"index", put32(good, kFirstFace + 1 + 8, 4), "a corner index is out of range"},
      {"corners", five, "a face has neither three nor four corners"},
      {"not a number", nan, "a coordinate is not finite"},
      {"infinite", infinite, "a coordinate is not finite"},
      {"name", control, "a mesh name is cut or holds control characters"},
      {"C1 in a name", c1, "a mesh name is cut or holds control characters"},
      {"not UTF-8", broken, "a mesh name is cut or holds control characters"},
      {"name length", put32(good, kHead, 5000), "a mesh name is cut or holds control characters"},
      {"trailing", trailing, "bytes follow its end"},
      {"empty error", empty_error, "its error is cut or holds control characters"},
  };
  for (const Case& c : cases) {
    ImportReply got = TwoMeshes();
    EXPECT_EQ(Parse(c.bytes, got), c.error) << c.what;
    EXPECT_TRUE(got.model.meshes.empty()) << c.what;
  }
  // Cut anywhere, it is refused.
  for (size_t n = 0; n < good.size(); ++n) {
    ImportReply got;
    EXPECT_NE(Parse(Bytes(good.begin(), good.begin() + static_cast<long>(n)), got), "") << n;
  }
}

// Eight corners and six four-cornered faces, which is where the face count of 6 in the tests comes
// from. The faces are not split into triangles, or it would be 12.
constexpr const char* kCube =
    "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\nv 0 0 2\nv 2 0 2\nv 2 2 2\nv 0 2 2\n"
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

class ImportChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.WriteText("house.obj", kCube);
    path = (dir / "house.obj").string();
  }
  void TearDown() override { SetImportChildHook({}); }
  // The import with the test importer's hook of this name (empty: none) and its
  // argument; the error it ends with.
  std::string Import(const std::string& hook, const ImportLimits& limits, MeshModel* model = nullptr,
                     const std::string& argument = {}) {
    SetImportChildHook(hook, argument);
    MeshModel m;
    AssetReadInfo info;
    std::string error = ReadAssetFile(path, m, info, limits);
    SetImportChildHook({});
    if (model != nullptr) *model = std::move(m);
    return error;
  }
  test::ScratchDir dir;
  std::string path;
};

TEST_F(ImportChildTest, TheModelComesBackFromTheChildAsItIsReadInProcess) {
  MeshModel model;
  ASSERT_EQ(Import({}, {}, &model), "");
  const ImportReply direct = ReadAssetInProcess(path);
  ASSERT_EQ(direct.error, "");
  ASSERT_EQ(FaceCount(model), 6u);
  EXPECT_TRUE(SameModel(model, direct.model));
}

// The child is the importer's own program, started afresh: neither the window's
// libraries nor the test program are in it.
TEST_F(ImportChildTest, TheChildIsTheImportersOwnProgram) {
  ImportLimits unfiltered;  // so that it may read its own maps
  unfiltered.sandbox = false;
  MeshModel model;
  ASSERT_EQ(Import("report_self", unfiltered, &model), "");
  ASSERT_EQ(model.meshes.size(), 1u);
  EXPECT_EQ(model.meshes[0].name, "orbitaliscope-import");
}

// The peak memory of this process, in KiB, from /proc/self/status.
long PeakKib() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// A child that floods its reply (200 MiB under a limit of 64 MiB) takes the parent no further
// than the reply's bound, half the limit: the buffer is made once, never grown past it (grown,
// it took the parent 118 MiB further; made once, about 42 with the sanitizers' shadow).  Run in
// a process of its own, so that its peak is this import's.
TEST_F(ImportChildTest, AFloodingChildTakesTheParentNoFurtherThanTheReplysBound) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(p[0]);
    const long before = PeakKib();
    ImportLimits small;
    small.memory_limit_mib = 64;
    const std::string error = Import("flood_200", small);
    const long grown = PeakKib() - before;
    const long out[2] = {grown, error.find("(longer than 32 MiB)") != std::string::npos ? 1L : 0L};
    (void)!::write(p[1], out, sizeof out);
    ::_exit(0);
  }
  ::close(p[1]);
  long got[2] = {-1, 0};
  ASSERT_EQ(::read(p[0], got, sizeof got), static_cast<ssize_t>(sizeof got));
  ::close(p[0]);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(got[1], 1) << "the flood is not refused as a reply longer than its bound";
  EXPECT_LE(got[0], 60L * 1024) << "the parent grew by " << got[0] << " KiB";
}

TEST_F(ImportChildTest, EachWayTheChildFailsHasItsOwnSentence) {
  const std::string damaged = ": the file is damaged, or not a model of this kind";
  ImportLimits one_second;
  one_second.time_limit_s = 1;
  ImportLimits small;
  small.memory_limit_mib = 128;
  ImportLimits unfiltered;
  unfiltered.sandbox = false;
  unfiltered.time_limit_s = 1;
  ImportLimits flood;
  flood.memory_limit_mib = 64;
  struct Case {
    const char* what;
    const char* hook;
    ImportLimits limits;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"crash", "crash", {}, "the importer crashed on " + path + " (segmentation fault)" + damaged},
      {"abort", "abort", {}, "the importer crashed on " + path + " (abort)" + damaged},
      {"hang", "spin", one_second,
       "the importer did not finish within 1 s on " + path +
           ": the file is damaged, or needs a longer --time-limit"},
      {"hang without the sandbox", "spin", unfiltered,
       "the importer did not finish within 1 s on " + path +
           ": the file is damaged, or needs a longer --time-limit"},
      {"memory", "eat_memory", small,
       "the importer needed more than 128 MiB on " + path +
           ": the file is damaged, or needs a larger --memory-limit"},
      {"garbage",
       "garbage",
       {},
       "the importer sent back a malformed reply on " + path + " (it does not start as a reply)" + damaged},
      {"flood", "flood", flood,
       "the importer sent back a malformed reply on " + path + " (longer than 32 MiB)" + damaged},
      {"index",
       "bad_index",
       {},
       "the importer sent back a malformed reply on " + path + " (a corner index is out of range)" + damaged},
      // 26 MB of reply, more than 64 MiB once read.
      {"read reply", "many_faces", flood,
       "the importer needed more than 64 MiB on " + path +
           ": the file is damaged, or needs a larger --memory-limit"},
  };
  for (const Case& c : cases) EXPECT_EQ(Import(c.hook, c.limits), c.error) << c.what;
}

TEST_F(ImportChildTest, TheSandboxStartsNoProgramAndWritesNoFile) {
  const std::string started = (dir / "started").string();
  EXPECT_EQ(
      Import("start_program", {}, nullptr, started),
      "the importer was stopped by its sandbox on " + path +
          " (it tried to start a program, open a connection or write a file): the file is damaged, or made "
          "to attack");
  EXPECT_FALSE(dir.Exists("started"));

  const std::string folder = dir.path().string();
  dir.WriteText("keep", "keep");
  MeshModel model;
  ASSERT_EQ(Import("write_files", {}, &model, folder), "");
  EXPECT_EQ(FaceCount(model), 6u);  // the parse went on
  EXPECT_FALSE(dir.Exists("written"));
  EXPECT_FALSE(dir.Exists("made"));
  EXPECT_FALSE(dir.Exists("moved"));
  EXPECT_TRUE(dir.Exists("keep"));
  const Bytes house = dir.Read("house.obj");
  EXPECT_EQ(std::string(house.begin(), house.end()), kCube);

  // Without it the same child does all of that: the filter is what stops it.
  ImportLimits unfiltered;
  unfiltered.sandbox = false;
  Import("write_files", unfiltered, nullptr, folder);
  EXPECT_TRUE(dir.Exists("written"));
  EXPECT_TRUE(dir.Read("house.obj").empty());
  EXPECT_TRUE(dir.Exists("made"));
  EXPECT_FALSE(dir.Exists("keep"));
  Import("start_program", unfiltered, nullptr, started);
  EXPECT_TRUE(dir.Exists("started"));
}

TEST_F(ImportChildTest, NothingOutsideTheModelsFolderIsRead) {
  if (!HasLandlock()) GTEST_SKIP() << "the kernel has no Landlock";
  test::ScratchDir elsewhere;
  elsewhere.WriteText("secret", "secret");
  const std::string secret = (elsewhere / "secret").string();
  MeshModel model;
  ASSERT_EQ(Import("read_elsewhere", {}, &model, secret), "");
  EXPECT_EQ(FaceCount(model), 6u);
  ImportLimits unfiltered;
  unfiltered.sandbox = false;
  EXPECT_EQ(Import("read_elsewhere", unfiltered, nullptr, secret),
            "the importer crashed on " + path + " (abort): the file is damaged, or not a model of this kind");
}

// A child that runs out of memory inside the library, which gives up with
// std::bad_alloc or says so, is over its memory limit, not a model without faces.
TEST_F(ImportChildTest, AnAllocationThatFailsInsideTheLibraryIsTheMemoryLimit) {
  EXPECT_EQ(Import("bad_alloc", {}), "the importer needed more than 2048 MiB on " + path +
                                         ": the file is damaged, or needs a larger --memory-limit");
}

// The child's standard input and output are /dev/null: what it writes there, or
// on a copy of them, reaches nothing.
TEST_F(ImportChildTest, NothingTheChildWritesReachesTheTerminal) {
  const std::string captured = (dir / "output").string();
  auto run = [&](const ImportLimits& limits, MeshModel* model, const std::string& strict) {
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(file, STDOUT_FILENO);
    ::close(file);
    std::string error = Import("write_to_terminal", limits, model, strict);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    return error;
  };
  MeshModel model;
  EXPECT_EQ(run({}, &model, "strict"), "");
  EXPECT_EQ(FaceCount(model), 6u);
  EXPECT_EQ(dir.Read("output").size(), 0u);
  // Without the filter the copy is made, and still reaches nothing.
  ImportLimits unfiltered;
  unfiltered.sandbox = false;
  EXPECT_EQ(run(unfiltered, &model, ""), "");
  EXPECT_EQ(dir.Read("output").size(), 0u);
}

TEST_F(ImportChildTest, NoSignalIsSetOnTheChildsInput) {
  MeshModel model;
  EXPECT_EQ(Import("signal_on_input", {}, &model), "");
  EXPECT_EQ(FaceCount(model), 6u);
  ImportLimits unfiltered;
  unfiltered.sandbox = false;
  EXPECT_EQ(Import("signal_on_input", unfiltered),
            "the importer crashed on " + path + " (abort): the file is damaged, or not a model of this kind");
}

// A link to a model in another folder opens: the reader sees the folders of
// the link and of the model; a third folder stays out of its reach.
TEST_F(ImportChildTest, ALinkIntoAnotherFolderOpensAndOnlyItsFoldersAreRead) {
  test::ScratchDir models, elsewhere;
  models.WriteText("cube.obj", kCube);
  elsewhere.WriteText("secret", "secret");
  fs::create_symlink(models / "cube.obj", dir / "link.obj");
  path = (dir / "link.obj").string();
  MeshModel model;
  ASSERT_EQ(Import(HasLandlock() ? "read_elsewhere" : "", {}, &model, (elsewhere / "secret").string()), "");
  EXPECT_EQ(FaceCount(model), 6u);
}

// Runs body in a forked child of the test and gives what it returned, once the
// child ended with status 0 (a failed expectation otherwise).
std::string InForkedChild(const std::function<std::string()>& body) {
  int p[2];
  if (::pipe(p) != 0) return "no pipe";
  // Above the standard files, which body may close.
  EXPECT_GT(p[0], STDOUT_FILENO);
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    ::close(p[0]);
    const std::string said = body();
    [[maybe_unused]] const ssize_t n = ::write(p[1], said.data(), said.size());
    _exit(0);
  }
  ::close(p[1]);
  std::string said;
  char buf[4096];
  for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  ::close(p[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return said;
}

// A program started with its standard input and output closed (as some file
// managers start thumbnailers) has the reply pipe there: the child moves it
// before it points them at /dev/null.
TEST_F(ImportChildTest, WithoutStandardInputAndOutputTheReplyStillComesBack) {
  const std::string said = InForkedChild([this] {
    ::close(STDIN_FILENO);
    ::close(STDOUT_FILENO);
    MeshModel model;
    AssetReadInfo info;
    const std::string error = ReadAssetFile(path, model, info);
    return error + "|" + std::to_string(FaceCount(model));
  });
  EXPECT_EQ(said, "|6");
}

// A system that refuses the filter, as one without seccomp does: the child of
// this test refuses seccomp filters to all its children.
TEST_F(ImportChildTest, WhereTheSystemRefusesTheFilterNothingIsReadUnlessAskedTo) {
  const std::string said = InForkedChild([this]() -> std::string {
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EINVAL), SCMP_SYS(seccomp), 0);
    seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EINVAL), SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, PR_SET_SECCOMP));
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || seccomp_load(ctx) != 0) _exit(1);
    MeshModel model;
    AssetReadInfo info;
    std::string out = ReadAssetFile(path, model, info) + "\n";
    ImportLimits unfiltered;
    unfiltered.sandbox = false;
    out += ReadAssetFile(path, model, info, unfiltered) + "\n";
    return out + std::to_string(FaceCount(model));
  });
  EXPECT_EQ(said,
            "cannot read " + path +
                ": the system refuses the importer's sandbox (seccomp filter: Invalid argument), and a model "
                "file is not read without it; --no-sandbox reads it unprotected\n\n6");
}

// Debian's test models of the kinds users meet, each damaged in many ways: every
// copy ends with the model, the program's refusal (never the library's own
// words) or one of the sentences of a failed child, and this process goes on.
TEST(DamagedModelTest, EveryCopyEndsWithTheModelOrAMessage) {
  const char* models[] = {"PLY/cube.ply",
                          "PLY/cube_binary.ply",
                          "PLY/issue623.ply",
                          "OFF/Cube.off",
                          "OBJ/box.obj",
                          "STL/triangle.stl",
                          "Collada/cube_triangulate.dae",
                          "3DS/cube_with_diffuse_texture.3DS",
                          "FBX/box.fbx",
                          "COB/molecule.cob",
                          "glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf"};
  const std::regex failed(
      "the importer (crashed on .* \\((segmentation fault|abort|bus error|arithmetic fault|exit status "
      "\\d+)\\)|"
      "did not finish within 2 s on .*|needed more than 512 MiB on .*|was stopped by its sandbox on .*|"
      "sent back a malformed reply on .*): .*");
  test::ScratchDir dir;
  ImportLimits limits;
  limits.time_limit_s = 2;
  limits.memory_limit_mib = 512;
  size_t read = 0, refused = 0, failures = 0;
  for (const char* name : models) {
    const fs::path source = fs::path(ORB_ASSIMP_MODELS) / name;
    ASSERT_TRUE(fs::exists(source)) << "the assimp-testmodels package is not installed";
    std::ifstream in(source, std::ios::binary);
    const Bytes original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string copy = "damaged" + source.extension().string();
    for (uint32_t seed = 1; seed <= 16; ++seed) {
      dir.Write(copy, test::Damaged(original, seed));
      MeshModel model;
      AssetReadInfo info;
      const std::string error = ReadAssetFile((dir / copy).string(), model, info, limits);
      if (error.empty()) {
        ++read;
      } else if (!info.importer_failed) {
        ++refused;
        EXPECT_TRUE(error == "the file is damaged, or not a model of this kind" ||
                    error.rfind("its nodes repeat its meshes into more than ", 0) == 0)
            << name << " " << seed << ": " << error;
      } else {
        ++failures;
        EXPECT_TRUE(std::regex_match(error, failed)) << name << " " << seed << ": " << error;
      }
    }
  }
  EXPECT_GT(read, 0u);
  EXPECT_GT(refused, 0u);
  EXPECT_GT(failures, 0u);
}

TEST(ConvertProgressTest, OnlyWhenAskedAndAfterTheDelay) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  {
    ConvertProgress off(p[1], false, "m.stl", std::chrono::milliseconds(0));
    off.Stage("pairing");
    off.Tick();
  }
  {
    ConvertProgress late(p[1], true, "m.stl", std::chrono::milliseconds(60000));
    late.Tick();
    late.Stage("pairing");
  }
  {
    ConvertProgress on(p[1], true, "m.stl", std::chrono::milliseconds(0));
    on.Tick();
    on.Tick();  // within 100 ms of the last: not shown again
    on.Stage("pairing");
    on.Aside([&] { [[maybe_unused]] const ssize_t n = ::write(p[1], "read\n", 5); });
    on.Tick();
  }
  ::close(p[1]);
  std::string shown;
  char buf[4096];
  for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) shown.append(buf, static_cast<size_t>(n));
  ::close(p[0]);
  EXPECT_EQ(shown.rfind("\r\033[Korbitaliscope convert: reading m.stl, 0.", 0), 0u) << shown;
  EXPECT_EQ(shown.find("reading", 30), std::string::npos) << shown;
  EXPECT_NE(shown.find("\r\033[Korbitaliscope convert: pairing m.stl, 0."), std::string::npos) << shown;
  EXPECT_NE(shown.find("\r\033[Kread\n"), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << shown;
}

}  // namespace
}  // namespace orb
