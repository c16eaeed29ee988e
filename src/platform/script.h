// Scripted input: the text format of keys, mouse events, idle checks,
// dropped files, screenshots and dumps, its player and the recorder that writes it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orb {

class InputRecorder;
class MouseDriver;
class Platform;

struct ScriptEvent {
  // Imported: the end of an import, as a recording marks it (an Esc before it
  // cancelled the import; one after it is a key).
  enum class Kind { Key, Idle, MouseMove, MouseButtons, MouseAt, Screenshot, Dump, Drop, Imported };
  Kind kind = Kind::Key;
  int a = 0;  // key code, idle count, dx, buttons or x
  int b = 0;  // dy or y
  std::string path;
};

struct ScriptParse {
  std::vector<ScriptEvent> events;
  std::string error;  // empty when the whole text was read; else "line N: ..."
};

// Parses the script format; stops at the first bad line.
ScriptParse ParseScript(std::string_view text);

class ScriptPlayer {
 public:
  ScriptPlayer() = default;
  explicit ScriptPlayer(std::vector<ScriptEvent> events) : events_(std::move(events)) {}

  // The mouse events played are written to this recorder too.
  void SetRecorder(InputRecorder* recorder) { recorder_ = recorder; }

  // Carries out the mouse, screenshot, dump and drop events before the next key or idle.
  void RunPending(MouseDriver& mouse, Platform& platform);
  // After RunPending: is a key next?  (Idle events are not keys.)
  bool KeyNext() const;
  // After RunPending: uses up one idle check if one is next; true when it did.
  bool TakeIdle();
  // After RunPending: passes over the undo and redo keys next while the platform
  // is not between two commands, and the ends of imports where no import runs,
  // with the mouse and output events after them.
  void PassOverHistoryKeys(MouseDriver& mouse, Platform& platform);
  // Takes the next event when it is this key; true when it did.
  bool TakeKeyIf(int code);
  // Takes the end of an import if it is next; true when it did.
  bool TakeImported();
  // Passes over idle events (the recorder writes them down) and takes the next key, if any.
  std::optional<int> TakeKey(MouseDriver& mouse, Platform& platform);
  bool Exhausted() const { return pos_ >= events_.size(); }

 private:
  std::vector<ScriptEvent> events_;
  InputRecorder* recorder_ = nullptr;
  size_t pos_ = 0;
  int idle_used_ = 0;  // idle checks used of the current idle event
};

// Writes the session's input in the script format.
class InputRecorder {
 public:
  ~InputRecorder();
  bool Open(const std::string& path);
  bool active() const { return file_ != nullptr; }
  void Key(int code);
  // Checks that found no key waiting, or idle events a key read passed over.
  void Idle(int count = 1);
  void MouseMove(int dx, int dy);
  void MouseButtons(int b);
  void MouseAt(int x, int y);
  // The undo and redo keys, as the lines "undo" and "redo".
  void HistoryKey(int code);
  void Drop(const std::string& path);
  // The end of an import, as the line "imported".
  void Imported();
  void Flush();

 private:
  void EndKeys();
  void EndIdle();
  std::FILE* file_ = nullptr;
  std::string keys_;
  int idle_ = 0;
};

// Text of one key as the `keys` event spells it.
std::string EscapeKey(int code);

}  // namespace orb
