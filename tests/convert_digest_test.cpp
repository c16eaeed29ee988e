// The points that convert writes for Debian's test models, as digests of the
// files it wrote before its simplifier first cut large meshes coarsely at
// 32,768 triangles: the welds, the pairing and the careful simplifier below
// that bound give the same bytes.  Models above it are measured against their
// sources instead (tools/mesh_distance).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "../tools/mesh_distance.h"
#include "convert/convert_assets.h"
#include "convert/foreign_model.h"
#include "support.h"

namespace orb {
namespace {

// Converts a table of test models inside the test process and compares a 64-bit hash of the bytes
// of each resulting .3d file with a stored one, so that one changed byte in an output fails. The
// table also supplies the test parameters: Folders() reduces it to its distinct first path parts,
// and each instance goes over the whole table and takes up the rows of its own folder. The second
// test pins no bytes. It converts a model that has to be simplified, reads its source again and
// bounds the distance between the two.
struct Written {
  // The path needs a folder in front. A name without a slash would become a folder of its own in
  // Folders(), and the prefix test, which adds a slash, would then match no row, so the model
  // would go unchecked without a failure.
  const char* model;  // under the test models' folder
  bool objects;       // with --objects
  uint64_t digest;    // FNV-1a of the .3d file
};

// Equal digests in several rows are expected: two formats that hold the same geometry in the same
// order give the same file, as STL/Spider_ascii.stl and XGL/Spider_ascii.zgl do. A model may stand
// twice, once for each value of objects, as OBJ/spider.obj does, with two different digests. An
// intended change of the converter's output needs new digests in the rows it touches.
const std::vector<Written> kWritten = {
    {"3D/box.uc", false, 0x53ca179e00606cadULL},
    {"3DS/CameraRollAnim.3ds", false, 0xe6bdadb425c89395ULL},
    {"3DS/fels.3ds", false, 0x745459be81dc723cULL},
    {"3MF/box.3mf", false, 0xe6f0c52d78c9ba59ULL},
    {"AC/SphereWithLight.ac", false, 0x13326974458dd1eeULL},
    {"AC/Wuson.ac", false, 0x834b85545b13d9feULL},
    {"AC/Wuson.acc", false, 0x02d88175fc51d104ULL},
    {"AMF/test1.amf", false, 0xb2dd65115798f7f4ULL},
    {"ASE/CameraRollAnim.ase", false, 0xe6bdadb425c89395ULL},
    {"ASE/MotionCaptureROM.ase", false, 0xa5eeb348a3a9f2cdULL},
    {"B3D/WusonBlitz.b3d", false, 0x24de1e854e960181ULL},
    {"BLEND/4Cubes4Mats_248.blend", false, 0x0278fb37ffc7663dULL},
    {"BLEND/HUMAN.blend", false, 0xee8fa23eec775cb1ULL},
    {"BLEND/NoisyTexturedCube_VoronoiGlob_248.blend", false, 0xa163d560456e08a4ULL},
    {"BLEND/Suzanne_248.blend", false, 0xa46430497531651aULL},
    {"BLEND/TorusLightsCams_250_compressed.blend", false, 0xcd51056fde47d98aULL},
    {"BVH/01_01.bvh", false, 0x3acb9dcf7a6aabebULL},
    {"COB/dwarf.cob", false, 0xb0142911fcd7459dULL},
    {"COB/spider_4_3.cob", false, 0x8a46b45d2405ba3fULL},
    {"COB/spider_4_3_ascii.cob", false, 0x34c7ddde1faf3357ULL},
    {"COB/spider_6_6.cob", false, 0x8a46b45d2405ba3fULL},
    {"COB/spider_6_6_ascii.cob", false, 0x34c7ddde1faf3357ULL},
    {"CSM/ThomasFechten.csm", false, 0x40f833957fd9f977ULL},
    {"Collada/AsXML.xml", false, 0x8bd021c623786515ULL},
    {"Collada/COLLADA.dae", false, 0x5e76b19e27d9a7deULL},
    {"Collada/COLLADA_triangulate.dae", false, 0x5e76b19e27d9a7deULL},
    {"Collada/Cinema4D.dae", false, 0x48f66237f8712245ULL},
    {"Collada/duck.dae", false, 0x14a36d91deaef8ffULL},
    {"Collada/duck.zae", false, 0x14a36d91deaef8ffULL},
    {"Collada/duck_nomanifest.zae", false, 0x14a36d91deaef8ffULL},
    {"Collada/duck_triangulate.dae", false, 0xeb85de2597272adaULL},
    {"Collada/earthCylindrical.DAE", false, 0x78f142fa05d67135ULL},
    {"Collada/human.zae", false, 0x27d28a4b681c9b33ULL},
    {"Collada/sphere_triangulate.dae", false, 0x0c9a87cc1ca2692bULL},
    {"Collada/teapot_instancenodes.DAE", false, 0xdd5be4933460fa72ULL},
    {"Collada/teapots.DAE", false, 0x310ef53a2702feffULL},
    {"DXF/PinkEggFromLW.dxf", false, 0x3757c728783ed2e7ULL},
    {"DXF/wuson.dxf", false, 0x834b85545b13d9feULL},
    {"FBX/animation_with_skeleton.fbx", false, 0x665531c7e4f1621aULL},
    {"FBX/global_settings.fbx", false, 0x5e0d390afd1f0c32ULL},
    {"FBX/spider.fbx", false, 0xddcaa7382f3982daULL},
    {"HMP/terrain.hmp", false, 0x726d5bd45e9df0fcULL},
    {"IQM/mrfixit.iqm", false, 0x03f227d12fcfa42cULL},
    {"LWO/LWO2/MappingModes/earth_cylindrical_x.lwo", false, 0xaa2121e8377eb139ULL},
    {"LWO/LWO2/UglyVertexColors.lwo", false, 0x61ec7546a79a7f6fULL},
    {"LWO/LXOB_Modo/CrazyEngine.lxo", false, 0x4fd73ee69d0bb86bULL},
    {"LWS/move_x.lws", false, 0x77c810f8d7573b1dULL},
    {"MD2/faerie.md2", false, 0xe42df045e821e86aULL},
    {"MD5/SimpleCube.md5mesh", false, 0x06bfb7b0026073cdULL},
    {"MDC/spider.mdc", false, 0x305da05f91e45e4eULL},
    {"MDL/MDL (HL1)/alpha_test.mdl", false, 0x50d5f906824c2c0dULL},
    {"MDL/MDL5 (3DGS A5)/PhosphoricAcid_MDl5.mdl", false, 0x438aa7573155e571ULL},
    {"MDL/MDL7 (3DGS A7)/PhosphoricAcid_MDl7.mdl", false, 0x438aa7573155e571ULL},
    {"MS3D/Wuson.ms3d", false, 0x12bdfc28ef6060bbULL},
    {"MS3D/jeep1.ms3d", false, 0xc1dfdd19f52b1fe6ULL},
    {"NFF/NFF/WithCamera.nff", false, 0x57259a50aca2140bULL},
    {"NFF/NFF/cylinder.nff", false, 0xf97466b3d94e4391ULL},
    {"NFF/NFF/spheres.nff", false, 0x0f822e5fcb571f1aULL},
    {"OBJ/WusonOBJ.obj", false, 0x21c1db4221b0f866ULL},
    {"OBJ/regr01.obj", false, 0xd3393cd8bbcd45c8ULL},
    {"OBJ/spider.obj", false, 0xcc8a41905ccdc757ULL},
    {"OFF/Cube.off", false, 0x496e2e3fa3fdbd5dULL},
    {"OFF/Wuson.off", false, 0x551ac0c3fa3999e7ULL},
    {"Ogre/TheThing/Mesh.mesh.xml", false, 0xf0da3935228351c1ULL},
    {"OpenGEX/Example.ogex", false, 0x82f8d2aa69bca881ULL},
    {"OpenGEX/collada.ogex", false, 0x543e7912a8e03628ULL},
    {"PLY/Wuson.ply", false, 0x21c1db4221b0f866ULL},
    {"Q3D/E-AT-AT.q3o", false, 0x0aade7534c01034bULL},
    {"Q3D/WusonOrange.q3o", false, 0x214e8561bbe23ec8ULL},
    {"Q3D/WusonOrange.q3s", false, 0x18237e19550c0c66ULL},
    {"Q3D/earth.q3o", false, 0xca3739a72c8628e1ULL},
    {"RAW/WithColor.raw", false, 0xdcb65f6f7a279925ULL},
    {"RAW/Wuson.raw", false, 0x21c1db4221b0f866ULL},
    {"SMD/WusonSMD.smd", false, 0x8ee6a92fe93edd85ULL},
    {"SMD/holy_grailref.smd", false, 0xcd038128456bcc11ULL},
    {"STL/3DSMaxExport.STL", false, 0x8d5c88a117812c14ULL},
    {"STL/Spider_ascii.stl", false, 0x3a969046e7aac037ULL},
    {"STL/Spider_binary.stl", false, 0x1334d39c9f73278bULL},
    {"STL/Wuson.stl", false, 0x1b3c1583c5585b16ULL},
    {"X/BCN_Epileptic.X", false, 0x0fba5bd775ad0625ULL},
    {"X/Testwuson.X", false, 0x07accbe02c27d7abULL},
    {"X/anim_test.x", false, 0x04926ac034c1c733ULL},
    {"X/fromtruespace_bin32.x", false, 0xaa7902e029ffaa08ULL},
    {"X3D/HelloX3dTrademark.x3d", false, 0xab5c5a80b5632134ULL},
    {"XGL/BCN_Epileptic.zgl", false, 0x557ee0cc1929ff94ULL},
    {"XGL/Spider_ascii.zgl", false, 0x3a969046e7aac037ULL},
    {"XGL/Wuson.zgl", false, 0xac47ca38bd1a9385ULL},
    {"XGL/wuson_dxf.zgl", false, 0x481b7a1927b6a39eULL},
    {"glTF/BoxTextured-glTF-Embedded/BoxTextured.gltf", false, 0x8b40c7ca1e16f7bdULL},
    {"glTF/CesiumMilkTruck/CesiumMilkTruck.gltf", false, 0x036354d0e797d98dULL},
    {"glTF2/BoxBadNormals-glTF-Binary/BoxBadNormals.glb", false, 0x084b5fce9ef1bdddULL},
    {"invalid/malformed2.obj", false, 0x811fa2a55ecd5b89ULL},
    {"OBJ/spider.obj", true, 0xa747681f09f45816ULL},
    {"AC/Wuson.ac", true, 0xad1507a336ee7916ULL},
    {"Collada/duck.dae", true, 0xc1a3bd812601f2ffULL},
    {"3DS/fels.3ds", true, 0x954bdb046047228cULL},
    {"BLEND/HUMAN.blend", true, 0xfb264a3fdf515e93ULL},
};

// The byte is mixed in before the multiplication, which is the order that makes this the 1a
// variant. The product wraps modulo 2^64, as unsigned arithmetic defines it. An empty input
// returns the starting value unchanged.
uint64_t Fnv1a(const Bytes& bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (const uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ULL;
  return h;
}

// The table's folders, one test each.
std::vector<std::string> Folders() {
  std::vector<std::string> out;
  for (const Written& w : kWritten) {
    // What stands before the first slash, however deep the path goes: "MDL/MDL
    // (HL1)/alpha_test.mdl" gives "MDL".
    const std::string folder = std::string(w.model).substr(0, std::string(w.model).find('/'));
    // The search covers the whole list, not just its last entry, because the rows of a folder need
    // not stand together: OBJ comes up again near the end of the table. A folder listed twice
    // would give two tests the same name, which GoogleTest refuses.
    if (std::find(out.begin(), out.end(), folder) == out.end()) out.push_back(folder);
  }
  return out;
}

// The parameter is a folder name from Folders(), not a model, so a failed conversion ends the test
// of its folder while the other folders still run.
class WrittenPoints : public ::testing::TestWithParam<std::string> {};

TEST_P(WrittenPoints, AreThoseWrittenBefore) {
  for (const Written& w : kWritten) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The added slash keeps folders apart whose names begin alike: "X/" does not take the
    // rows of X3D or XGL, nor "glTF/" those of glTF2.
    if (std::string(w.model).rfind(GetParam() + "/", 0) != 0) continue;
    ConvertOptions o;
    o.in = test::AssimpModel(w.model);
    o.out = "out.3d";
    o.objects = w.objects;
    const StoreFile f = ConvertIntoStoreFile(o);
    // A failed conversion leaves no file worth hashing, so it stops here. A wrong digest below is
    // only recorded, and the remaining models of the folder are still compared.
    ASSERT_EQ(f.status, 0) << w.model << ": " << f.error;
    EXPECT_EQ(Fnv1a(f.bytes), w.digest) << w.model << (w.objects ? " --objects" : "");
  }
}

INSTANTIATE_TEST_SUITE_P(Models, WrittenPoints, ::testing::ValuesIn(Folders()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param;
                           for (char& c : name) {
                             // GoogleTest takes only letters, digits and underscores in a test's
                             // name. The cast matters because isalnum is undefined for a negative
                             // char. Folders that differ only in replaced characters would end up
                             // with the same name.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// A model past the bound, cut coarsely before the careful simplifier: it stays
// about as near its source as the careful simplifier alone kept it (a symmetric
// Hausdorff distance of 0.011 of the bounding box's diagonal), where a coarser
// cut loses its small parts (0.12 from 8,192 triangles).
TEST(SimplifiedModels, StayNearTheirSources) {
  for (const char* model : {"glTF2/ClearCoat-glTF/ClearCoatTest.gltf"}) {
    ConvertOptions o;
    o.in = test::AssimpModel(model);
    o.out = "out.3d";
    const StoreFile f = ConvertIntoStoreFile(o);
    ASSERT_EQ(f.status, 0) << model << ": " << f.error;
    // Proves that the simplifier really ran. For a model that fitted whole, the distances below
    // would say nothing about it.
    ASSERT_FALSE(f.simplified.empty()) << model;
    // The source is read once more, apart from the conversion, so that the written points are
    // measured against the mesh as it was before it was simplified.
    const ImportReply source = ReadAssetInProcess(o.in);
    ASSERT_EQ(source.error, "") << model;
    const distance::Distance d = distance::Measure(source.model, ParseMainFile(f.bytes).points, 20000);
    ASSERT_TRUE(d.ok) << model;
    // The bound lies between the 0.011 of the careful simplifier and the 0.12 of a cut that is too
    // coarse. This distance is set by the single worst place; the mean below catches a surface
    // that has drifted a little everywhere.
    EXPECT_LT(d.hausdorff, 0.02) << model;
    EXPECT_LT(d.mean, 0.003) << model;
  }
}

}  // namespace
}  // namespace orb
