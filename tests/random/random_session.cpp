// Writes one random session for random_sessions.sh into a folder: the script of
// input events, the model files it may name (random, truncated and broken ones)
// and the bytes of the standard input.  The same seed always gives the same
// folder.
//
// usage: orb_random_session SEED FOLDER [EVENTS]
//
// The input is drawn from kEvents, a table of weighted kinds; a new kind of
// input (a dialog's answers, an object command, a maker's keys) is one more
// function and one more row.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script.h"

namespace {

// splitmix64: the same numbers on every machine and compiler.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A whole number from lo to hi, both included.
  int In(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
  bool OneIn(int n) { return In(1, n) == 1; }
  template <typename T, size_t N>
  const T& Pick(const std::array<T, N>& items) {
    return items[static_cast<size_t>(In(0, static_cast<int>(N) - 1))];
  }

 private:
  uint64_t state_;
};

using Bytes = std::vector<uint8_t>;

// ---- Model files ----

void Put16(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

int Coordinate(Rng& r) {
  if (r.OneIn(50)) return r.In(-32768, 32767);
  return r.In(-1500, 1500);
}

int PointTotal(Rng& r) {
  switch (r.In(0, 9)) {
    case 0:
      return 0;
    case 1:
      return r.In(1, 8);
    case 2:
      return r.In(2900, 3000);
    default:
      return r.In(1, 900);
  }
}

void AppendPoints(Rng& r, Bytes& b, int n) {
  for (int k = 0; k < 3 * n; ++k) Put16(b, Coordinate(r));
}

Bytes MainFile(Rng& r, int n) {
  Bytes b;
  Put16(b, n);
  AppendPoints(r, b, n);
  return b;
}

Bytes ObjectsFile(Rng& r, int points, int objects) {
  Bytes b;
  Put16(b, points + 1);
  Put16(b, objects);
  for (int o = 0; o < objects; ++o) Put16(b, r.OneIn(10) ? r.In(-5, points + 5) : r.In(1, points + 1));
  for (int o = 0; o < objects; ++o) {
    Put16(b, Coordinate(r));
    Put16(b, Coordinate(r));
    Put16(b, Coordinate(r));
    Put16(b, r.In(0, 3));
  }
  AppendPoints(r, b, points);
  return b;
}

Bytes Truncated(Rng& r, Bytes b) {
  b.resize(static_cast<size_t>(r.In(0, static_cast<int>(b.size()) - 1)));
  return b;
}

Bytes Noise(Rng& r, int size) {
  Bytes b;
  for (int i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>(r.In(0, 255)));
  return b;
}

// Any one of the kinds of model file a user may come across.
Bytes AnyModel(Rng& r) {
  switch (r.In(0, 9)) {
    case 0:
      return Truncated(r, MainFile(r, PointTotal(r)));
    case 1: {  // a negative count
      Bytes b;
      Put16(b, r.In(-32768, -1));
      AppendPoints(r, b, r.In(0, 4));
      return b;
    }
    case 2:
      return MainFile(r, r.In(3001, 3100));
    case 3:
      return Noise(r, r.In(0, 64));
    case 4:
      return ObjectsFile(r, PointTotal(r), r.In(0, 12));
    case 5:
      return Truncated(r, ObjectsFile(r, r.In(1, 100), r.In(0, 5)));
    default: {
      Bytes b = MainFile(r, PointTotal(r));
      if (r.OneIn(4)) {
        const Bytes tail = Noise(r, r.In(1, 200));
        b.insert(b.end(), tail.begin(), tail.end());
      }
      return b;
    }
  }
}

// ---- Input events ----

// The key as the script's `keys` and `line` events spell it.  No "/" is ever
// typed, so that no name leads out of the session's folder.
std::string Spell(int code) {
  return orb::EscapeKey(code == '/' ? '.' : code);
}

std::string Spell(std::string_view text, bool keep_slashes = false) {
  std::string out;
  for (const char c : text)
    out += keep_slashes && c == '/' ? std::string("/") : Spell(static_cast<unsigned char>(c));
  return out;
}

// Names the session's files go by; some exist, some do not, one is a folder.
constexpr std::array<std::string_view, 17> kNames = {
    "pice.3d", "a.3d", "b.3d", "t.3d",       "n.3d",       "over.3d",    "o.obj",    "u.obj",    "noise.3d",
    "link.3d", "dir",  ".",    "missing.3d", "dir/new.3d", "nodir/x.3d", "saved.3d", "saved.obj"};

void CommandKey(Rng& r, std::string& s) {
  // The main loop's commands, the menus' and the point table's keys, Escape and Enter.
  static constexpr std::string_view kKeys = "kjimaz56789034lcvwr+ \x1b\r\x08nq";
  s += "keys " + Spell(kKeys[static_cast<size_t>(r.In(0, static_cast<int>(kKeys.size()) - 1))]) + "\n";
}

void MenuWalk(Rng& r, std::string& s) {
  // Down the File menu to an entry and carry it out.
  s += "fkey 1\nkeys " + std::string(static_cast<size_t>(r.In(0, 8)), 'm') + "+\n";
}

// "1" and "y" end a session (the first in the main loop, the second as the
// answer to a quit question); outside the prompts that ask for numbers they are
// typed only by QuitKey, so that most sessions play to their end.
char NoQuit(char c) {
  return c == '1' || c == 'y' ? 'x' : c;
}

void AnyKey(Rng& r, std::string& s) {
  s += "keys " + Spell(NoQuit(static_cast<char>(r.In(1, 255)))) + "\n";
}

void QuitKey(Rng& r, std::string& s) {
  s += r.OneIn(2) ? "keys 1\n" : "keys \\ey\n";
}

std::string Numbers(Rng& r, int count) {
  std::string line;
  for (int i = 0; i < count; ++i) {
    const int v = r.OneIn(8) ? r.In(-99999, 99999) : r.In(-40, 700);
    line += std::to_string(v) + (r.OneIn(6) ? "  " : " ");
  }
  if (r.OneIn(6)) line += "x";
  return line;
}

void NumberLine(Rng& r, std::string& s) {
  std::string line = Numbers(r, r.In(1, 4));
  for (char& c : line) c = NoQuit(c);
  s += "line " + Spell(line) + "\n";
}

// The prompts that ask for numbers, opened and answered.
void ColourPrompt(Rng& r, std::string& s) {
  s += "keys c\nline " + Spell(Numbers(r, 1)) + "\n";
}

void AxlePrompt(Rng& r, std::string& s) {
  s += "keys 5\nline " + Spell(Numbers(r, r.OneIn(4) ? r.In(1, 2) : 3)) + "\n";
}

void PointTable(Rng& r, std::string& s) {
  s += "keys l" + std::string(static_cast<size_t>(r.In(0, 6)), r.OneIn(2) ? 'm' : 'i') + "+\nline " +
       Spell(Numbers(r, 3)) + "\nkeys \\e\n";
}

void JunkLine(Rng& r, std::string& s) {
  std::string line;
  for (int i = r.In(0, 40); i > 0; --i) line.push_back(NoQuit(static_cast<char>(r.In(1, 255))));
  s += "line " + Spell(line) + "\n";
}

void NameLine(Rng& r, std::string& s) {
  s += "line " + Spell(r.OneIn(8) ? std::string_view() : r.Pick(kNames), true) + "\n";
}

void LongLine(Rng& r, std::string& s) {
  std::string line(static_cast<size_t>(r.In(31, 300)), 'l');
  for (char& c : line) c = NoQuit(static_cast<char>(r.In('a', 'z')));
  s += "line " + Spell(line) + "\n";
}

void FunctionKey(Rng& r, std::string& s) {
  s += "fkey " + std::to_string(r.In(1, 10)) + "\n";
}

void MouseMove(Rng& r, std::string& s) {
  const int reach = r.OneIn(20) ? 32767 : 300;
  s += "mouse move " + std::to_string(r.In(-reach, reach)) + " " + std::to_string(r.In(-reach, reach)) + "\n";
}

void MouseButtons(Rng& r, std::string& s) {
  s += "mouse buttons " + std::to_string(r.In(0, 3)) + "\n";
}

void MouseAt(Rng& r, std::string& s) {
  // Often on the menu bar, where a click opens a menu.
  const int y = r.OneIn(3) ? r.In(0, 29) : r.In(0, 479);
  s += "mouse at " + std::to_string(r.In(0, 639)) + " " + std::to_string(y) + "\n";
}

void Idle(Rng& r, std::string& s) {
  s += "idle " + std::to_string(r.OneIn(10) ? r.In(20, 200) : r.In(1, 5)) + "\n";
}

// Numbers typed where a prompt may not be open: no digit 1 to end the session.
std::string SafeNumbers(Rng& r, int count) {
  std::string line = Numbers(r, count);
  for (char& c : line) c = NoQuit(c);
  return line;
}

std::string Steps(Rng& r, int most) {
  std::string keys;
  for (int i = r.In(0, most); i > 0; --i) keys += r.OneIn(2) ? 'm' : 'i';
  return keys;
}

void CommandListWalk(Rng& r, std::string& s) {
  // The list keeps its selection, so walks from one opening to the next reach every entry.
  s += "keys q" + Steps(r, 12) + "+\n";
}

void DialogAnswers(Rng& r, std::string& s) {
  // Inside a text dialog: move, edit with a typed value, flip, step objects, leave.
  static constexpr std::array<std::string_view, 7> kKeys = {"m", "i", "\\s", "+", "-", "\\e", "x"};
  std::string keys;
  for (int i = r.In(1, 6); i > 0; --i) keys += r.Pick(kKeys);
  s += "keys " + keys + "\n";
  if (r.OneIn(2)) s += "line " + Spell(SafeNumbers(r, 1)) + "\n";
}

void SettingsDialog(Rng& r, std::string& s) {
  s += "fkey 4\nkeys " + Steps(r, 13) + "\\s\nline " + Spell(SafeNumbers(r, 1)) + "\nkeys \\ex\n";
}

void ObjectMenu(Rng& r, std::string& s) {
  // Select an object, then one of the object commands and its keys.
  s += "fkey 5\nkeys +\nline " + Spell(SafeNumbers(r, 1)) + "\nkeys " + Steps(r, 5) + "+\n";
  static constexpr std::string_view kKeys = "09kjimazKJ";
  std::string keys;
  for (int i = r.In(0, 8); i > 0; --i)
    keys += kKeys[static_cast<size_t>(r.In(0, static_cast<int>(kKeys.size()) - 1))];
  s += "keys " + keys + "\\e\\e\n";
}

void EditMenu(Rng& r, std::string& s) {
  // The object makers, the point editor and their keys; Escape leaves an editor.
  s += "fkey 2\nkeys " + Steps(r, 4) + "+\n";
  static constexpr std::string_view kKeys = "kjimazpcsdexv]rn+ ";
  std::string keys;
  for (int i = r.In(0, 12); i > 0; --i)
    keys += Spell(
        static_cast<unsigned char>(kKeys[static_cast<size_t>(r.In(0, static_cast<int>(kKeys.size()) - 1))]));
  s += "keys " + keys + "\n";
  if (r.OneIn(2)) s += "line " + Spell(SafeNumbers(r, 1)) + "\n";
  if (r.OneIn(3)) s += "keys \\e\nline " + std::string(r.OneIn(4) ? "y" : "n") + "\n";
}

// A text OBJ of a few vertices and faces of three to five corners.
std::string ObjText(Rng& r) {
  std::string text;
  const int vertices = r.In(3, 40);
  for (int i = 0; i < vertices; ++i) {
    text += "v " + std::to_string(r.In(-1000, 1000)) + " " + std::to_string(r.In(-1000, 1000)) + " " +
            std::to_string(r.In(-1000, 1000)) + "\n";
  }
  for (int f = r.In(0, 30); f > 0; --f) {
    text += "f";
    for (int c = r.In(3, 5); c > 0; --c) text += " " + std::to_string(r.In(1, vertices));
    text += "\n";
  }
  return text;
}

// A file dropped on the window: one of the session's files, or a model of another program.
void Drop(Rng& r, std::string& s) {
  s += "drop " + std::string(r.OneIn(2) ? std::string_view("m.obj") : r.Pick(kNames)) + "\n";
}

struct EventKind {
  const char* name;
  int weight;
  void (*write)(Rng&, std::string&);
};

// Weights in parts of the total.
constexpr std::array<EventKind, 23> kEvents = {{
    {"command key", 300, CommandKey},
    {"File menu entry", 40, MenuWalk},
    {"any key", 60, AnyKey},
    {"numbers", 25, NumberLine},
    {"colour prompt", 20, ColourPrompt},
    {"axle prompt", 20, AxlePrompt},
    {"point table", 15, PointTable},
    {"junk line", 30, JunkLine},
    {"file name", 80, NameLine},
    {"long line", 15, LongLine},
    {"function key", 40, FunctionKey},
    {"mouse move", 120, MouseMove},
    {"mouse buttons", 70, MouseButtons},
    {"mouse at", 40, MouseAt},
    {"idle", 100, Idle},
    {"command list", 30, CommandListWalk},
    {"dialog answers", 40, DialogAnswers},
    {"settings dialog", 15, SettingsDialog},
    {"Object menu", 25, ObjectMenu},
    {"Edit menu", 25, EditMenu},
    {"enter", 25, [](Rng&, std::string& s) { s += "keys \\n\n"; }},
    {"undo or redo", 40, [](Rng& r, std::string& s) { s += r.OneIn(3) ? "redo\n" : "undo\n"; }},
    {"drop", 10, Drop},
}};

std::string Session(Rng& r, int events) {
  int total = 0;
  for (const EventKind& k : kEvents) total += k.weight;
  std::string s = "# random session\nline\n";  // past the splash screen
  for (int i = 0; i < events; ++i) {
    int pick = r.In(0, total - 1);
    for (const EventKind& k : kEvents) {
      if (pick < k.weight) {
        k.write(r, s);
        break;
      }
      pick -= k.weight;
    }
  }
  if (r.OneIn(3)) QuitKey(r, s);  // else the session ends with its script
  return s;
}

void WriteFile(const std::filesystem::path& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SEED FOLDER [EVENTS]\n", argv[0]);
    return 2;
  }
  const uint64_t seed = std::strtoull(argv[1], nullptr, 10);
  const std::filesystem::path folder = argv[2];
  const int events = argc > 3 ? std::atoi(argv[3]) : 3000;
  Rng r(seed);

  std::filesystem::create_directories(folder / "dir");
  WriteFile(folder / "pice.3d", r.OneIn(3) ? AnyModel(r) : MainFile(r, PointTotal(r)));
  WriteFile(folder / "a.3d", MainFile(r, r.In(0, 40)));
  WriteFile(folder / "b.3d", MainFile(r, PointTotal(r)));
  WriteFile(folder / "t.3d", Truncated(r, MainFile(r, r.In(1, 500))));
  Bytes negative;
  Put16(negative, r.In(-32768, -1));
  WriteFile(folder / "n.3d", negative);
  WriteFile(folder / "over.3d", MainFile(r, r.In(3001, 3200)));
  WriteFile(folder / "o.obj", ObjectsFile(r, r.In(0, 600), r.In(0, 20)));
  WriteFile(folder / "u.obj", Truncated(r, ObjectsFile(r, r.In(1, 300), r.In(1, 8))));
  WriteFile(folder / "noise.3d", Noise(r, r.In(0, 300)));
  std::ofstream(folder / "m.obj", std::ios::trunc) << ObjText(r);
  std::error_code ec;
  std::filesystem::remove(folder / "link.3d", ec);
  std::filesystem::create_symlink("a.3d", folder / "link.3d", ec);

  // The standard input: a few models one after the other, for the loads with an empty name.
  Bytes input;
  for (int i = r.In(0, 4); i > 0; --i) {
    const Bytes m = AnyModel(r);
    input.insert(input.end(), m.begin(), m.end());
  }
  WriteFile(folder / "stdin.bin", input);

  std::ofstream(folder / "session.txt", std::ios::trunc) << Session(r, events);
  return 0;
}
