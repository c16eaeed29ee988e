// The copy's file: every field comes back, any byte of a name survives, and a copy
// that is damaged, cut short or holds what the program cannot hold is refused.
#include "session/work_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/crc32.h"

namespace orb {
namespace {

// Every field set to a value of its own, unlike the start-up values.
WorkCopy Distinct() {
  // The loops run to the last index of each array, past the counts in use, so a decoder that
  // restored just the used slots would be caught.
  WorkCopy c;
  SceneState& s = c.work.scene;
  for (size_t i = 0; i <= kMaxPoints; ++i) {
    s.PointX[i] = static_cast<int16_t>(i * 7 - 9000);
    s.PointY[i] = static_cast<int16_t>(i * 3 + 1);
    s.PointZ[i] = static_cast<int16_t>(-static_cast<int>(i));
    s.PointRadius[i] = static_cast<float>(i) * 0.5f + 0.25f;
    s.PointAngle[i] = static_cast<float>(i) / 1000.0f;
  }
  s.PointCount = 2500;
  s.Perspective = 501;
  s.HorizonY = 221;
  s.VerticalX = 321;
  s.MoveStep = 16;
  // More digits than a float holds, so a step squeezed through 32 bits would come back changed.
  s.RotationStep = 0.123456789012;
  s.AxleX = -1;
  s.AxleY = -2;
  s.AxleZ = -3;
  s.ActiveAxle = 3;
  s.MouseRotSpeed = 99;
  s.DrawColor = 5;
  s.MoveDX = 1;
  s.MoveDY = 2;
  s.MoveDZ = 3;
  s.ObjectMode = s.TexturesOn = s.MenuVisible = s.UseCurrentAxle = s.MoveAxleWithModel = s.MouseOn =
      s.UseConfigFile = s.PointsMoved = true;
  s.QuadX = {0, 1, 2, 3, 4};
  s.QuadY = {5, 6, 7, 8, 9};
  // The explicit length of 8 keeps the zero byte in the middle; without it the string would end
  // after the b.
  s.MainFileName = std::string("a\nb\0c.3d", 8);
  s.DataDirDrive = 'd';
  s.DataDirPath = ":\\x\\";
  ObjectTable& t = c.work.objects;
  t.ObjectCount = 200;
  t.CurrentObject = 199;
  for (size_t k = 0; k <= kMaxObjects; ++k) {
    // Starts run 0, 11, 21 and on to 2001 at index 200, inside the 2500 points set above, since a
    // start outside the model is refused.
    t.ObjectStart[k] = static_cast<uint16_t>(k == 0 ? 0 : 1 + k * 10);
    t.AxisXOn[k] = static_cast<uint8_t>(k & 1);
    // Values above 1 are deliberate: these marks must return as the exact byte, unlike the scene's
    // switches, where a 2 is refused.
    t.AxisYOn[k] = static_cast<uint8_t>(k % 3);
    t.AxisZOn[k] = static_cast<uint8_t>(k);
    t.AxisPosX[k] = static_cast<int16_t>(k * 2);
    t.AxisPosY[k] = static_cast<int16_t>(k * 3);
    t.AxisPosZ[k] = static_cast<int16_t>(-static_cast<int>(k));
    t.MaxPlusRotation[k] = 0.1 * static_cast<double>(k);
    t.MaxMinusRotation[k] = -0.2 * static_cast<double>(k);
    t.CurrentRotation[k] = 1e-3 * static_cast<double>(k);
    t.CurrentAxis[k] = static_cast<uint8_t>(k % 4);
  }
  // This slot lies past the loop's last index and needs a value of its own to be covered.
  t.ObjectStart[kMaxObjects + 1] = 7;
  c.work.axle = {2, 4, 6};
  c.work.main_file.AppendStart = 77;
  // All 256 byte values with zero first: a path treated as a C string would come back empty.
  for (int b = 0; b < 256; ++b) c.work.main_file.Path += static_cast<char>(b);
  c.work.main_file.PathName = "x.3d";
  c.work.main_file.DemoModel = "/usr/share/demo.3d";
  c.work.main_file.DemoName = "pice.3d";
  ProfileStore& p = c.work.profile;
  p.ProfileCount = 41;
  p.ProfileSegment = 21;
  p.ProfileScale = 2;
  for (size_t i = 0; i <= kProfileSlots; ++i) {
    p.ProfileX[i] = static_cast<int16_t>(i);
    p.ProfileY[i] = static_cast<int16_t>(-static_cast<int>(i));
  }
  for (size_t i = 0; i <= kProfileSegments; ++i) {
    p.ProfileHeight[i] = static_cast<int16_t>(i * 5);
    p.ProfileBase[i] = static_cast<int16_t>(i * 6);
  }
  p.MakerFileName = "maker\r\n.3d";
  c.main_file_path = "/home/u/models/a\nb.3d";
  c.written = 1798000000;
  return c;
}

// A name of any length the program holds reads back; one past the room is cut to it, never
// made a copy that cannot be read.
TEST(WorkFileTest, NamesOfAnyLengthReadBack) {
  for (const size_t n : {size_t{31}, size_t{300}, kWorkFileMaxPath, kWorkFileMaxPath + 10}) {
    WorkCopy c = Distinct();
    c.work.scene.MainFileName = std::string(n, 'x');
    // The slash makes this name one longer than n, so at n equal to kWorkFileMaxPath it already
    // loses a byte while MainFileName still fits whole.
    c.main_file_path = "/" + std::string(n, 'p');
    WorkCopy back;
    ASSERT_EQ(DecodeWorkFile(EncodeWorkFile(c), back), "") << n;
    EXPECT_EQ(back.work.scene.MainFileName, c.work.scene.MainFileName.substr(0, kWorkFileMaxPath)) << n;
    EXPECT_EQ(back.main_file_path, c.main_file_path.substr(0, kWorkFileMaxPath)) << n;
  }
}

TEST(WorkFileTest, EveryFieldComesBackAndAnyByteOfANameSurvives) {
  const WorkCopy c = Distinct();
  // If Distinct equalled a fresh state, a decoder that filled in nothing could pass the comparison
  // of the work below.
  ASSERT_NE(c.work, WorkState{});
  const Bytes bytes = EncodeWorkFile(c);
  EXPECT_LE(bytes.size(), kWorkFileMaxBytes);
  WorkCopy back;
  ASSERT_EQ(DecodeWorkFile(bytes, back), "");
  EXPECT_TRUE(back.work == c.work);
  EXPECT_EQ(back.main_file_path, c.main_file_path);
  EXPECT_EQ(back.written, c.written);
  // Comparing the bytes again also catches a written field that the equality operator might not
  // look at.
  EXPECT_EQ(EncodeWorkFile(back), bytes);
}

// The copy with its checksum made right again after a change.
Bytes Resealed(Bytes b) {
  // The checksum is the last four bytes, low byte first, and covers everything before them. The
  // input must have at least four bytes, or the size wraps around.
  const uint32_t crc = Crc32(b.data(), b.size() - 4);
  for (int i = 0; i < 4; ++i) b[b.size() - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
  return b;
}

TEST(WorkFileTest, WhatIsNotAWholeCopyIsRefusedAndChangesNothing) {
  const Bytes good = EncodeWorkFile(Distinct());
  // Offsets of fields in the payload, past the 16-byte header and the 8-byte date.
  const size_t points = 16 + 8;
  // Three arrays of 16-bit coordinates precede the radii, and two of 32-bit floats precede the
  // point count. A change in the file's field order moves these offsets.
  const size_t radius = points + 3 * 2 * (kMaxPoints + 1);
  const size_t count = radius + 2 * 4 * (kMaxPoints + 1);
  struct Case {
    const char* what;
    Bytes bytes;
    const char* error;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "not a copy of unsaved work"});
  // Neither this copy nor the longer one is resealed, yet the expected answer is about length, so
  // length must be judged before the checksum.
  cases.push_back({"cut short", Bytes(good.begin(), good.end() - 1), "the copy is not whole"});
  Bytes longer = good;
  longer.push_back(0);
  cases.push_back({"longer", longer, "the copy is not whole"});
  Bytes flipped = good;
  // This is the high byte of PointX[2], left unsealed so that the checksum has to notice.
  flipped[points + 5] ^= 0x10;
  cases.push_back({"one bit flipped", flipped, "the copy is damaged (its checksum does not match)"});
  Bytes version = good;
  version[8] = 2;
  cases.push_back({"another version", Resealed(version), "a copy of version 2, not 1"});
  Bytes nan = good;
  const uint32_t nan_bits = 0x7FC00000u;
  std::memcpy(&nan[radius], &nan_bits, 4);
  cases.push_back({"not finite", Resealed(nan), "a real number is not finite"});
  Bytes points_out = good;
  points_out[count] = 0xBA;  // 3001 + 1
  points_out[count + 1] = 0x0B;
  cases.push_back({"too many points", Resealed(points_out), "the point count is out of range"});
  Bytes zero = good;
  zero[count] = zero[count + 1] = 0;
  cases.push_back({"no point count", Resealed(zero), "the point count is out of range"});
  Bytes bool_out = good;
  // From the count on: five 16-bit fields, the 8-byte RotationStep and nine more 16-bit fields, 10
  // + 8 + 18, put the first switch at count + 36.
  bool_out[count + 5 * 2 + 8 + 9 * 2] = 2;  // ObjectMode
  cases.push_back({"a switch of 2", Resealed(bool_out), "a switch is neither on nor off"});
  Bytes name_long = good;
  // Eight one-byte switches and the 20 bytes of QuadX and QuadY follow, which puts the length at
  // count + 64, low byte first: 0x1001.
  name_long[count + 5 * 2 + 8 + 9 * 2 + 8 + 20] = 0x01;  // MainFileName's length: 4097
  name_long[count + 5 * 2 + 8 + 9 * 2 + 8 + 21] = 0x10;
  cases.push_back({"a name past its room", Resealed(name_long), "a name is longer than its room"});
  cases.push_back({"too large", Bytes(kWorkFileMaxBytes + 1, 0), "the copy is too large"});
  for (const Case& c : cases) {
    WorkCopy out;
    // A marker value: a decoder that stores the date before it has finished checking would
    // overwrite it.
    out.written = 5;
    EXPECT_EQ(DecodeWorkFile(c.bytes, out), c.error) << c.what;
    EXPECT_EQ(out.written, 5) << c.what;
    EXPECT_TRUE(out.work == WorkState{}) << c.what;
  }
  // An object that starts past the model.
  WorkCopy past = Distinct();
  // The start fits its field but lies past the 2500 points in use. The encoder writes it as it
  // stands, so the refusal is the decoder's.
  past.work.objects.ObjectStart[3] = 2600;
  WorkCopy out;
  EXPECT_EQ(DecodeWorkFile(EncodeWorkFile(past), out), "an object starts outside the model");
}

}  // namespace
}  // namespace orb
