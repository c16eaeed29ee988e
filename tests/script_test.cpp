/*
 * Checks the input script's text format, its playback and recording, and the mouse arithmetic
 * beneath them. ParseScript turns text into a list of events, a ScriptPlayer hands these to a
 * HeadlessPlatform, and the tests make a program's requests on it: key checks, key reads, mouse
 * interrupts and takes of dropped files. The order of requests matters, because events take effect
 * only as requests reach them. With an InputRecorder attached, a session is written back as script
 * text, which must parse and play the same way.
 */
#include "platform/script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/headless_platform.h"

namespace orb {
namespace {

using Kind = ScriptEvent::Kind;

// Flattens the Key events into their codes and leaves out the other kinds. A parse error fails the
// calling test but does not stop it.
std::vector<int> KeyCodes(const std::string& text) {
  ScriptParse p = ParseScript(text);
  EXPECT_EQ(p.error, "");
  std::vector<int> codes;
  for (const ScriptEvent& e : p.events)
    if (e.kind == Kind::Key) codes.push_back(e.a);
  return codes;
}

TEST(ScriptFormat, KeysLinesAndFunctionKeys) {
  EXPECT_EQ(KeyCodes("keys ab\\e\\n\\b\\s\\\\\\x7E\n"),
            (std::vector<int>{'a', 'b', 27, 13, 8, ' ', '\\', 0x7E}));
  EXPECT_EQ(KeyCodes("line 1 2\n"), (std::vector<int>{'1', ' ', '2', 13}));
  // A function key takes two codes, 0 and then its scan code: 58 + n for a plain key, so 59 and 68
  // here.
  EXPECT_EQ(KeyCodes("fkey 1\nfkey 10\n"), (std::vector<int>{0, 59, 0, 68}));
  EXPECT_EQ(KeyCodes("fkey shift 11\nfkey shift 12\n"), (std::vector<int>{0, 0x87, 0, 0x88}));
  // One space ends the command word and the second is itself a key; the carriage return before the
  // line end is dropped.
  EXPECT_EQ(KeyCodes("# comment\n\n   \nkeys  x\r\n"), (std::vector<int>{' ', 'x'}));
}

TEST(ScriptFormat, OtherEventsAndTheirArguments) {
  ScriptParse p = ParseScript(
      "mouse move -3 4\nmouse buttons 3\nmouse at 10 20\nidle 5\nscreenshot a b.png\ndump d.json\n"
      "drop  /m/a model.obj \n");
  // These two checks are fatal because the lines below index the events.
  ASSERT_EQ(p.error, "");
  ASSERT_EQ(p.events.size(), 7u);
  EXPECT_EQ(p.events[0].kind, Kind::MouseMove);
  EXPECT_EQ(p.events[0].a, -3);
  EXPECT_EQ(p.events[0].b, 4);
  EXPECT_EQ(p.events[1].a, 3);
  EXPECT_EQ(p.events[2].kind, Kind::MouseAt);
  EXPECT_EQ(p.events[3].kind, Kind::Idle);
  EXPECT_EQ(p.events[3].a, 5);
  EXPECT_EQ(p.events[4].path, "a b.png");
  EXPECT_EQ(p.events[5].kind, Kind::Dump);
  EXPECT_EQ(p.events[6].kind, Kind::Drop);
  // Blanks around the path are cut, the one inside it stays.
  EXPECT_EQ(p.events[6].path, "/m/a model.obj");
}

TEST(ScriptFormat, BadLinesAreReportedWithTheirNumber) {
  // The good first line makes 2 the number to report. Several cases sit just past a limit: mouse x
  // ends at 639, the buttons at 3 and a plain fkey at 10, while fkey shift refuses 10.
  for (const char* bad :
       {"keys \\q", "keys a\\", "keys \\x4", "fkey 11", "fkey x", "fkey shift 10", "fkey shift", "idle 0",
        "mouse buttons 4", "mouse jump 1 2", "mouse at 640 0", "dump", "drop", "drop  ", "press a"}) {
    ScriptParse p = ParseScript(std::string("keys ok\n") + bad + "\n");
    EXPECT_EQ(p.error.rfind("line 2:", 0), 0u) << bad << " -> " << p.error;
  }
}

TEST(ScriptFormat, EveryKeyCodeSurvivesEscaping) {
  // All 256 codes share one line, so EscapeKey must keep line ends and the backslash from being
  // read as syntax.
  std::string line = "keys ";
  std::vector<int> all;
  for (int c = 0; c < 256; ++c) {
    line += EscapeKey(c);
    all.push_back(c);
  }
  EXPECT_EQ(KeyCodes(line + "\n"), all);
}

TEST(ScriptPlayback, IdleChecksKeysAndTheEnd) {
  HeadlessPlatform m(ScriptPlayer(ParseScript("idle 2\nkeys a\nmouse move 8 0\nidle 1\nkeys b\n").events));
  EXPECT_FALSE(m.KeyPressed());
  EXPECT_FALSE(m.KeyPressed());
  EXPECT_TRUE(m.KeyPressed());
  EXPECT_TRUE(m.KeyPressed());  // a check does not use the key up
  EXPECT_EQ(m.ReadKey(), 'a');
  EXPECT_EQ(m.ReadKey(), 'b');  // a read passes over idle
  EXPECT_EQ(m.mouse().motion_x, 8);
  // With no events left the check throws, so FAIL is reached only if it returns.
  try {
    m.KeyPressed();
    FAIL() << "the used-up script must end the run";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, kScriptEndStatus);
  }
}

TEST(ScriptPlayback, MouseEventsWaitForTheNextInputRequest) {
  HeadlessPlatform m(ScriptPlayer(ParseScript("mouse buttons 1\nmouse move 6 -16\nkeys x\n").events));
  EXPECT_EQ(m.mouse().buttons, 0);
  // Function 3 asks for buttons and position; this one request takes in both mouse lines, though
  // no key has been read.
  MouseRegs read{3, 0, 0, 0};
  m.MouseInterrupt(read);
  EXPECT_EQ(read.bx, 1);
  EXPECT_EQ(read.cx, 320 + 6);  // default ratio 8 mickeys per 8 pixels across
  EXPECT_EQ(read.dx, 240 - 8);  // 16 mickeys per 8 pixels down
}

// Plays the script with a recorder, then replays the recording, both against the
// same requests: a key, the mouse position, a key, the mouse position.
struct RecordedPlay {
  std::vector<int> played;
  std::string recorded;
  std::vector<int> replayed;
};

RecordedPlay RecordAndReplay(const std::string& script, const std::string& name) {
  auto session = [](HeadlessPlatform& m) {
    std::vector<int> seen;
    for (int n = 0; n < 2; ++n) {
      seen.push_back(m.ReadKey());
      MouseRegs read{3, 0, 0, 0};
      m.MouseInterrupt(read);
      seen.push_back(read.cx);
    }
    return seen;
  };
  const std::string path = ::testing::TempDir() + "/" + name;
  RecordedPlay r;
  {
    // The recorder outlives the platform that holds its address, and both are gone before the file
    // is read back.
    InputRecorder recorder;
    EXPECT_TRUE(recorder.Open(path));
    HeadlessPlatform m(ScriptPlayer(ParseScript(script).events), &recorder);
    r.played = session(m);
  }
  std::ifstream in(path);
  r.recorded.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  HeadlessPlatform replay(ScriptPlayer(ParseScript(r.recorded).events));
  r.replayed = session(replay);
  return r;
}

// The move after the idle that the second read passes over is applied by that read.
TEST(ScriptRecording, AReplayOfTheRecordingMeetsTheSameInput) {
  // The idle holds the move back from the first position request. A recording without it would let
  // that request meet the move and replay 328 where 320 was played.
  const RecordedPlay r = RecordAndReplay("keys a\nidle 2\nmouse move 8 0\nkeys b\n", "recorded.txt");
  EXPECT_EQ(r.played, (std::vector<int>{'a', 320, 'b', 328}));
  EXPECT_EQ(r.replayed, r.played) << r.recorded;
}

// An undo key passed over outside the main loop is recorded where it was, so
// the mouse move after it waits for the same request in the replay.
TEST(ScriptRecording, AnUndoPassedOverIsRecordedWhereItWas) {
  const RecordedPlay r = RecordAndReplay("keys a\nundo\nmouse move 8 0\nkeys b\n", "recorded_undo.txt");
  EXPECT_EQ(r.played, (std::vector<int>{'a', 320, 'b', 328}));
  // Equal replays alone would not show that the undo itself was written.
  EXPECT_NE(r.recorded.find("undo\n"), std::string::npos) << r.recorded;
  EXPECT_EQ(r.replayed, r.played) << r.recorded;
}

// A dropped file waits for the next input request, and then for the taker.
TEST(ScriptPlayback, DropsWaitForTheNextInputRequestAndAreTakenInOrder) {
  HeadlessPlatform m(ScriptPlayer(ParseScript("drop a.3d\ndrop b.obj\nkeys x\ndrop c.3d\nidle 1\n").events));
  EXPECT_FALSE(m.WaitForKeyOrDrop());  // drops came before the key
  EXPECT_EQ(m.TakeDroppedFile(), "a.3d");
  EXPECT_EQ(m.TakeDroppedFile(), "b.obj");
  // The key is seen but not used up, and while it is unread it holds back c.3d.
  EXPECT_TRUE(m.WaitForKeyOrDrop());
  EXPECT_EQ(m.TakeDroppedFile(), std::nullopt);
  EXPECT_EQ(m.ReadKey(), 'x');
  EXPECT_EQ(m.TakeDroppedFile(), "c.3d");
  EXPECT_EQ(m.TakeDroppedFile(), std::nullopt);
}

TEST(ScriptRecorder, DropsAreWrittenAsDropLines) {
  const std::string path = ::testing::TempDir() + "recorded_drops.txt";
  {
    InputRecorder rec;
    ASSERT_TRUE(rec.Open(path));
    HeadlessPlatform m(ScriptPlayer(ParseScript("keys k\ndrop my model.obj\nidle 1\n").events), &rec);
    EXPECT_EQ(m.ReadKey(), 'k');
    EXPECT_EQ(m.TakeDroppedFile(), "my model.obj");
    // This failed check is the "idle 1" of the recording.
    EXPECT_FALSE(m.KeyPressed());
    rec.Flush();
  }
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "# recorded session\nkeys k\ndrop my model.obj\nidle 1\n");
  std::remove(path.c_str());
}

TEST(MouseDriver, RatioMovesThePositionAndTheScreenHoldsIt) {
  MouseDriver d;
  // Function 0x0F sets the mickeys per 8 pixels, here 3 both ways, so a move of 3 gives 8 pixels.
  MouseRegs r{0x0F, 0, 3, 3};
  d.Interrupt(r);
  d.Move(3, 3);
  EXPECT_EQ(d.x, 320 + 8);
  EXPECT_EQ(d.y, 240 + 8);
  // Each single mickey is worth 8/3 pixels; dropping the fraction each time would give 2 + 2 = 4,
  // not 5.
  d.Move(1, 0);
  d.Move(1, 0);
  EXPECT_EQ(d.x, 328 + 5);  // 16/3 pixels, the rest carried
  d.Move(-30000, 30000);
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(d.y, 479);
  // Function 0x0B reads the motion counters, which hold raw mickeys: 3 + 1 + 1 - 30000 = -29995,
  // whatever the ratio and the screen edge did to x. The cast brings back the sign.
  MouseRegs motion{0x0B, 0, 0, 0};
  d.Interrupt(motion);
  EXPECT_EQ(static_cast<int16_t>(motion.cx), 5 - 30000);
  d.Interrupt(motion);
  EXPECT_EQ(motion.cx, 0);  // read counters start again from 0
  // Function 0 resets the driver, which answers 0xFFFF for present and 2 for its buttons.
  MouseRegs reset{0, 0, 0, 0};
  d.Interrupt(reset);
  EXPECT_EQ(reset.ax, 0xFFFF);
  EXPECT_EQ(reset.bx, 2);
}

}  // namespace
}  // namespace orb
