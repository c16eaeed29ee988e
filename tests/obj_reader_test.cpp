// The OBJ reader against the import library: the same converted points, names
// and counts for every OBJ file it takes, and every other file left to the library.

#include "convert/obj_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "convert/convert_assets.h"
#include "convert/import_child.h"
#include "damaged_models.h"
#include "support.h"

namespace orb {
namespace {

namespace fs = std::filesystem;

// Everything a read gives that the program shows or writes.
std::string StoreSummary(const ImportReply& r, bool objects) {
  // The numbers stand in separated fields, so that 1 and 23 can't read the same as 12 and 3, and a
  // failed comparison shows which count went astray.
  std::string s = r.error + "|" + std::to_string(r.info.split) + " " + std::to_string(r.info.lines) + " " +
                  std::to_string(r.info.points) + " " + std::to_string(r.meshes_read) + " " +
                  std::to_string(r.faces_read) + "|" + r.store.error + "|" +
                  std::to_string(r.store.left_out) + " " + std::to_string(r.store.paired) + " " +
                  std::to_string(r.store.simplified) + "|";
  // Names are listed in the order of the objects, so the same objects in another order count as a
  // difference.
  for (const StoreObject& o : r.store.objects) s += o.name + ",";
  // The encoded bytes may hold zeros; building the string from iterators keeps them, where a plain
  // character pointer would stop at the first.
  const Bytes bytes = EncodeStoreModel(r.store, objects);
  return s + "|" + std::string(bytes.begin(), bytes.end());
}

// The counterpart of StoreSummary for a read that fills `model` instead of `store`: meshes,
// vertices and faces are written out in the order they came, so a changed order fails as a changed
// value does.
std::string ModelSummary(const ImportReply& r) {
  std::string s = r.error + "|" + std::to_string(r.info.split) + " " + std::to_string(r.info.lines) + " " +
                  std::to_string(r.info.points) + " " + std::to_string(r.model.z_up) + "|";
  for (const Mesh& m : r.model.meshes) {
    s += m.name + ":";
    for (const Vec3& v : m.vertices)
      s += std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z) + ";";
    for (const auto& f : m.faces) {
      // The blank after each corner and the slash after each face keep the shape: faces 1 2 3 and
      // 1 3 4 give "1 2 3 /1 3 4 /", which no single face of six corners can give.
      for (uint32_t c : f) s += std::to_string(c) + " ";
      s += "/";
    }
  }
  return s;
}

// Whether the reader takes the file, and if it does, that its reads are the library's.
bool SameAsTheLibrary(const std::string& path) {
  // The reader is asked directly here, because the summaries below must be equal in either case
  // and so can't tell whether it took the file.
  ObjScene scene;
  const bool taken = ReadObjFile(path, scene);
  // Both ways of storing are compared, since the option goes into the read as well as into the
  // encoding of the summary.
  for (bool objects : {false, true}) {
    StoreOptions o;
    o.objects = objects;
    // The switch holds until it is set again, so each read sets it first. The library's result
    // comes first as the expected one, and the function ends with the reader switched on.
    UseObjReader(false);
    const std::string library = StoreSummary(ReadAssetIntoStoreInProcess(path, o), objects);
    UseObjReader(true);
    const std::string reader = StoreSummary(ReadAssetIntoStoreInProcess(path, o), objects);
    EXPECT_EQ(reader, library) << path << (objects ? " with objects" : "");
  }
  // The same comparison for the read that gives meshes instead of a store.
  UseObjReader(false);
  const std::string library = ModelSummary(ReadAssetInProcess(path));
  UseObjReader(true);
  // An expectation and not an assertion: a mismatch is reported with its path, and the caller
  // still learns whether the file was taken.
  EXPECT_EQ(ModelSummary(ReadAssetInProcess(path)), library) << path;
  return taken;
}

TEST(ObjReaderTest, TheTestModelsConvertAsTheLibraryConvertsThem) {
  std::vector<fs::path> files;
  for (const fs::path& dir : {fs::path(ORB_ASSIMP_MODELS) / "OBJ", fs::path(ORB_SOURCE_DIR) / "tests"}) {
    // Iterating a folder that does not exist would throw; this names the folder instead.
    ASSERT_TRUE(fs::exists(dir)) << dir;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      // The match is by exact case, so a file ending in .OBJ is not collected.
      if (e.path().extension() == ".obj") files.push_back(e.path());
    }
  }
  // Only file names are kept, without folders: files of the same name count as one, taken if the
  // reader takes at least one of them.
  std::set<std::string> taken;
  for (const fs::path& f : files) {
    // Each file found is compared, also those that neither list below names.
    if (SameAsTheLibrary(f.string())) taken.insert(f.filename().string());
  }
  // The plain ones, which the reader takes; those with other number forms,
  // colours, points, another encoding, a library elsewhere or a name with a
  // blank stay the library's.
  for (const char* plain :
       {"box.obj", "box_longline.obj", "box_without_lineending.obj", "multiple_spaces.obj", "point_cloud.obj",
        "WusonOBJ.obj", "edge.obj", "spider.obj", "concave_polygon.obj", "cube_usemtl.obj",
        "cube_mtllib_after_g.obj"})
    EXPECT_EQ(taken.count(plain), 1u) << plain;
  for (const char* library : {"number_formats.obj", "cube_with_vertexcolors.obj", "testpoints.obj",
                              "box_UTF16BE.obj", "regr01.obj", "space_in_material_name.obj"})
    EXPECT_EQ(taken.count(library), 0u) << library;
}

TEST(ObjReaderTest, DamagedCopiesAreReadOrRefusedAsTheLibraryDoes) {
  test::ScratchDir dir;
  size_t taken = 0;
  for (const char* name : {"box.obj", "multiple_spaces.obj", "box_longline.obj"}) {
    // Binary mode hands over the line ends as they are in the file, so the damage is done to its
    // exact bytes.
    std::ifstream in(fs::path(ORB_ASSIMP_MODELS) / "OBJ" / name, std::ios::binary);
    const Bytes original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (uint32_t seed = 1; seed <= 24; ++seed) {
      dir.Write("damaged.obj", test::Damaged(original, seed));
      // Adds 1 for each copy the reader takes, out of 3 models times 24 seeds, 72 copies. Which
      // ones it takes is left open; only equal results are required of each.
      taken += SameAsTheLibrary((dir / "damaged.obj").string());
    }
  }
  // Had the reader refused every copy, the comparisons would have shown nothing about it.
  EXPECT_GT(taken, 0u);
}

// One small model, its text put after the six shared vertices, and which side is to read it. A
// null `mtl` means no lib.mtl at all, which differs from one without materials.
struct Case {
  const char* what;
  const char* text;
  bool taken;                 // by the reader; otherwise the library's
  const char* mtl = nullptr;  // lib.mtl beside the model
};

TEST(ObjReaderTest, ObjectsGroupsMaterialsAndIndicesAsTheLibraryHasThem) {
  // Six vertices come before each case's text, so a vertex of its own is number 7. Counted back,
  // -6 is vertex 1 and -7 lies before the first; 9 lies past the end.
  const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 1.5 0.25\nv 2 2 2\n";
  // A case marked false is compared as well: the result with the reader switched on must still
  // equal the library's.
  const std::vector<Case> cases = {
      {"faces before any name", "f 1 2 3\nf 1 3 4\no a\nf 2 3 5\n", true},
      {"materials within an object",
       "o a\nusemtl m1\nf 1 2 3\nusemtl m2\nf 1 3 4\nusemtl m1\nf 3 4 5\nusemtl m1\nf 2 3 6\n", true},
      {"a material before any object", "usemtl m\nf 1 2 3\ng x\nf 1 3 4\nusemtl m\nf 4 5 6\n", true},
      {"an object named again",
       "o a\nf 1 2 3\no b\nusemtl q\nf 1 3 4\no a\nf 4 5 6\ng b\nf 1 2 6\ng b\nf 2 3 6\n", true},
      {"two materials before a face", "o a\nusemtl m1\nusemtl m2\nf 1 2 3\nusemtl m1\nf 2 3 4\n", true},
      {"a group with a material after it", "g one\nusemtl m\nf 1 2 3\ng two\nf 3 4 5\n", true},
      {"relative indices, quads and a pentagon", "f -6 -5 -4 -3\nf 1 2 3 5 4\ns 1\nf -1 -2 -3\n", true},
      {"texture and normal indices",
       "vt 0 0\nvt 1 0 0\nvn 0 0 1\nf 1/1/1 2/2/1 3/1/1\nf 1//1 3//1 4//1\nf 1/2 3/1 5/2\n", true},
      {"lines ended by CR LF, tabs, comments", "# c\r\nf\t1  2\t3\r\n\r\n  \r\ns off\r\nf 1 3 4   \r\n",
       true},
      {"exponents and long fractions", "v 1e2 -2.5E-1 3.123456789012345\nv 1. 2 3\nf 1 2 7\n", true},
      {"a face of two corners", "f 1 2\nf 1 2 3\n", true},
      {"a face at a vertex not finite", "v 1e99 0 0\nf 1 2 7\nf 1 2 3\n", true},
      {"an object without faces", "o empty\n", true},
      {"index 0", "f 0 1 2\n", false},
      {"an index past the vertices", "f 1 2 9\n", false},
      {"a relative index before the vertices", "f -7 1 2\n", false},
      {"a leading zero", "f 01 2 3\n", false},
      {"a plus sign", "f +1 2 3\n", false},
      {"a slash with nothing after it", "vt 0 0\nf 1/ 2/ 3/\n", false},
      {"an index of ten digits", "f 1 2 1000000000\n", false},
      {"a texture index without texture coordinates", "vn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n", false},
      {"a material library that is not there", "mtllib none.mtl\nusemtl a\nf 1 2 3\n", true},
      {"the last material of a library made current",
       "o a\nf 1 2 3\nmtllib lib.mtl\nusemtl b\nf 2 3 4\nusemtl a\nf 3 4 5\no c\nf 4 5 6\nmtllib "
       "lib.mtl\nusemtl b\nf 1 2 6\n",
       true, "# m\nnewmtl a\nKa 1 1 1\nKd 0.5 0.5 0.5\nd 1\nillum 2\nmap_Kd a.png\n\nnewmtl b\r\nNs 10\n"},
      {"a library without materials", "usemtl a\nmtllib lib.mtl\nf 1 2 3\n", true, "# nothing\n"},
      {"a property before any material", "mtllib lib.mtl\nf 1 2 3\n", false, "Kd 1 1 1\nnewmtl a\n"},
      {"a map with an option", "mtllib lib.mtl\nf 1 2 3\n", false, "newmtl a\nmap_Kd -bm 2 a.png\n"},
      {"a colour of two numbers", "mtllib lib.mtl\nf 1 2 3\n", false, "newmtl a\nKd 1 1\n"},
      {"a word the library may read otherwise", "mtllib lib.mtl\nf 1 2 3\n", false, "newmtl a\nPr 1\n"},
      {"a library in another folder", "mtllib ../lib.mtl\nf 1 2 3\n", false},
      {"a line element", "l 1 2 3\nf 1 2 3\n", false},
      {"a point element", "p 1 2\nf 1 2 3\n", false},
      {"a weight", "v 1 2 3 2\nf 1 2 7\n", false},
      {"vertex colours", "v 1 2 3 1 0 0\nf 1 2 7\n", false},
      {"a continued line", "f 1 2 \\\n3\n", false},
      {"an indented line", " f 1 2 3\n", false},
      {"a decimal comma", "v 1,5 2 3\nf 1 2 7\n", false},
      {"a point with no digit before it", "v .5 2 3\nf 1 2 7\n", false},
      {"a group of two names", "g a b\nf 1 2 3\n", false},
      {"a name with a blank after it", "o a \nf 1 2 3\n", false},
      {"a byte of another encoding", "o caf\xc3\xa9\nf 1 2 3\n", false},
      {"a comment after the data", "f 1 2 3 # c\n", false},
      {"a word the library skips", "vp 1 2\nf 1 2 3\n", false},
  };
  test::ScratchDir dir;
  for (const Case& c : cases) {
    dir.WriteText("case.obj", quad + c.text);
    // Clears what the case before may have left; removing a file that is not there is no error.
    fs::remove(dir / "lib.mtl");
    if (c.mtl != nullptr) dir.WriteText("lib.mtl", c.mtl);
    EXPECT_EQ(SameAsTheLibrary((dir / "case.obj").string()), c.taken) << c.what;
  }
  // Too short for the library, and only vertices (a point cloud).
  dir.WriteText("short.obj", "v 0 0 0\nf 1 1 1");
  // The text is 15 bytes long. The reader leaves it, and the summaries must agree on the outcome,
  // error included.
  EXPECT_FALSE(SameAsTheLibrary((dir / "short.obj").string()));
  dir.WriteText("cloud.obj", quad);
  // Six vertices and no face: the reader takes it.
  EXPECT_TRUE(SameAsTheLibrary((dir / "cloud.obj").string()));
  // A library not there, and the one of the model's own name in its stead.
  dir.WriteText("named.obj", quad + "mtllib none.mtl\nusemtl b\nf 1 2 3\nusemtl a\nf 1 3 4\n");
  // Written beside named.obj, while none.mtl is never made.
  dir.WriteText("named.mtl", "newmtl a\nnewmtl b\n");
  EXPECT_TRUE(SameAsTheLibrary((dir / "named.obj").string()));
}

TEST(ObjReaderTest, TheChildReadsWithTheReaderInItsSandbox) {
  test::ScratchDir dir;
  // Two million faces whose corners weld into one, which the store does not take:
  // the library's scene of them needs more than 224 MiB, the reader less than 64.
  std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  // Each line is 8 bytes, so the text grows to about 16 million bytes. All three corners are
  // vertex 1.
  for (int k = 0; k < 2000000; ++k) text += "f 1 1 1\n";
  text += "f 1 2 3\n";
  dir.WriteText("flat.obj", text);
  const std::string path = (dir / "flat.obj").string();
  ImportLimits limits;
  // Chosen between the two needs, so that one limit lets the reader finish and stops the library.
  limits.memory_limit_mib = 224;
  const StoreRead read = ReadAssetIntoStore(path, {}, limits);
  EXPECT_EQ(read.error, "");
  // The count of faces read includes the two million flat ones, and the last face makes 2000001;
  // the store keeps just that one, the only face with three different corners.
  EXPECT_EQ(read.faces, 2000001u);
  EXPECT_EQ(read.store.Faces(), 1u);
  // The same file under the same limit, now with the hook set: the error expected below is the
  // library's, which shows that the first read did not go through it.
  SetImportChildHook("library_obj");
  const StoreRead library = ReadAssetIntoStore(path, {}, limits);
  // Cleared straight after the read, or later imports in this process would run with the hook too.
  SetImportChildHook({});
  EXPECT_EQ(library.error, "the importer needed more than 224 MiB on " + path +
                               ": the file is damaged, or needs a larger --memory-limit");
}

}  // namespace
}  // namespace orb
