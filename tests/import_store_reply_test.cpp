// The reply of a child that converted the model for the store itself: it comes
// back as the conversion in this process gives it, its stages reach the parent,
// and the parent refuses one that holds more than it asked for or is of
// another kind (sent through the test hook, as a subverted child would).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "convert/convert_assets.h"
#include "convert/import_child.h"
#include "convert/import_reply.h"
#include "support.h"

namespace orb {
namespace {

constexpr const char* kCube =
    "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\nv 0 0 2\nv 2 0 2\nv 2 2 2\nv 0 2 2\n"
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

TEST(ImportStoreReplyTest, TheChildsConversionIsThatOfThisProcessAndItsStagesArrive) {
  test::ScratchDir dir;
  // A bumpy grid of 40 x 40 squares, two triangles each: more than 3000 points
  // hold, so it is simplified.
  std::string grid;
  for (int i = 0; i <= 40; ++i) {
    for (int j = 0; j <= 40; ++j)
      grid += "v " + std::to_string(i) + " " + std::to_string((i * 7 + j * 13) % 5) + " " +
              std::to_string(j) + "\n";
  }
  auto at = [](int i, int j) { return std::to_string(i * 41 + j + 1); };
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 40; ++j) {
      grid += "f " + at(i, j) + " " + at(i + 1, j) + " " + at(i + 1, j + 1) + "\n";
      grid += "f " + at(i, j) + " " + at(i + 1, j + 1) + " " + at(i, j + 1) + "\n";
    }
  }
  dir.WriteText("grid.obj", grid);
  const std::string path = (dir / "grid.obj").string();
  std::vector<std::string> stages;
  const StoreRead read =
      ReadAssetIntoStore(path, {}, {}, [&stages](const char* stage) { stages.emplace_back(stage); });
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(stages, (std::vector<std::string>{"pairing", "simplifying"}));
  const ImportReply here = ReadAssetIntoStoreInProcess(path, {});
  EXPECT_EQ(read.faces, 3200u);
  EXPECT_EQ(read.meshes, 1u);
  EXPECT_TRUE(read.store.simplified);
  EXPECT_EQ(EncodeStoreModel(read.store, false), EncodeStoreModel(here.store, false));
}

TEST(ImportStoreReplyTest, AReplyOfMoreThanWasAskedForOrOfAnotherKindIsRefused) {
  test::ScratchDir dir;
  dir.WriteText("cube.obj", kCube);
  const std::string path = (dir / "cube.obj").string();
  struct Case {
    const char* hook;
    const char* why;
  };
  for (const Case& c :
       {Case{"too_many_points", "it holds more points than asked for"},
        Case{"whole_model", "it is of the wrong kind"}, Case{"wrong_counts", "its counts disagree"}}) {
    SetImportChildHook(c.hook);
    const StoreRead read = ReadAssetIntoStore(path, {});
    SetImportChildHook({});
    EXPECT_TRUE(read.info.importer_failed) << c.why;
    EXPECT_EQ(read.error, "the importer sent back a malformed reply on " + path + " (" + c.why +
                              "): the file is damaged, or not a model of this kind");
    EXPECT_TRUE(read.store.objects.empty()) << c.why;
  }
  // Without the hook the cube comes back: six quads.
  const StoreRead read = ReadAssetIntoStore(path, {});
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.store.quads_kept, 6u);
}

}  // namespace
}  // namespace orb
