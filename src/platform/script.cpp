/*
 * Turns a text script into a list of events, plays that list back against the mouse driver and the
 * platform, and writes input out again in the same text form. The player moves one position
 * through the list: events that need no answer are carried out by RunPending as soon as it reaches
 * them, while keys, idle checks and import ends stay put until a matching request takes them. That
 * is why RunPending must run before the program asks what comes next. The recorder collects runs
 * of keys or idle checks in memory and writes them out before any other line, so that the file
 * keeps the order of the input.
 */
#include "platform/script.h"

#include <charconv>
#include <cstdio>

#include "machine/keys.h"
#include "machine/mouse_driver.h"
#include "platform/platform.h"

namespace orb {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Splits off the first blank-separated word of s.
std::string_view Word(std::string_view& s) {
  s = Trim(s);
  size_t end = s.find_first_of(" \t");
  // With no blank after the word, end is npos and substr takes everything. The view returned still
  // points into the caller's text, which ParseScript needs to work out where the verb ends in its
  // line.
  std::string_view w = s.substr(0, end);
  s = end == std::string_view::npos ? std::string_view() : s.substr(end);
  return w;
}

// from_chars takes no plus sign, so one is removed first. The check on p refuses trailing
// characters, as in "12x". The number may already be in out when the range check fails, so out
// counts only when the result is true.
bool Int(std::string_view w, int& out, int lo, int hi) {
  if (w.empty()) return false;
  if (w.front() == '+') w.remove_prefix(1);
  auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
  return ec == std::errc() && p == w.data() + w.size() && out >= lo && out <= hi;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the keys that TEXT spells; false on a bad escape.
bool Keys(std::string_view text, std::vector<ScriptEvent>& out, std::string& why) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Through unsigned char, a byte above 127 becomes a code from 128 to 255 and not a negative
    // number.
    int code = static_cast<unsigned char>(text[i]);
    if (text[i] == '\\') {
      if (i + 1 >= text.size()) {
        why = "a backslash ends the line";
        return false;
      }
      char e = text[++i];
      switch (e) {
        case 'e':
          code = kKeyEscape;
          break;
        case 'n':
          code = kKeyEnter;
          break;
        case 'b':
          code = kKeyBackspace;
          break;
        case 's':
          code = ' ';
          break;
        case '\\':
          code = '\\';
          break;
        case 'x': {
          // Here i stands on the x, so both digits exist only if i + 2 is inside the text. For
          // \x1B the digits are 1 and 11, giving 1 * 16 + 11 = 27; i then moves to the last digit
          // and the loop steps past it.
          int h = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
          int l = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
          if (h < 0 || l < 0) {
            why = "\\x needs two hex digits";
            return false;
          }
          code = h * 16 + l;
          i += 2;
          break;
        }
        default:
          why = std::string("unknown escape \\") + e;
          return false;
      }
    }
    out.push_back({ScriptEvent::Kind::Key, code, 0, {}});
  }
  return true;
}

}  // namespace

ScriptParse ParseScript(std::string_view text) {
  ScriptParse result;
  int line_no = 0;
  while (!text.empty()) {
    // A last line without a newline is still read: nl is npos, the line is all that remains, and
    // text becomes empty, which ends the loop.
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // Counted before blank and comment lines are skipped, so that the number in an error matches
    // the line in the script.
    ++line_no;
    // The text of keys and line is never trimmed, so a carriage return left here would be played
    // as a key.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view rest = line;
    std::string_view verb = Word(rest);
    if (verb.empty() || verb.front() == '#') continue;
    // The text of keys/line starts after exactly one blank, so that leading blanks count.
    std::string_view raw = line.substr(static_cast<size_t>(verb.data() - line.data()) + verb.size());
    // With two blanks, "keys  ab" gives three keys: a blank, a and b.
    if (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t')) raw.remove_prefix(1);
    std::string why;
    bool ok = true;
    if (verb == "keys" || verb == "line") {
      ok = Keys(raw, result.events, why);
      if (ok && verb == "line") result.events.push_back({ScriptEvent::Kind::Key, kKeyEnter, 0, {}});
    } else if (verb == "fkey") {
      int n = 0;
      std::string_view w = Word(rest);
      // "fkey shift 11" and "fkey shift 12": the program's Shift+F11 and Shift+F12.
      const bool shift = w == "shift";
      if (shift) w = Word(rest);
      ok = (shift ? Int(w, n, 11, 12) : Int(w, n, 1, 10)) && Trim(rest).empty();
      if (ok) {
        result.events.push_back({ScriptEvent::Kind::Key, kKeyFunctionPrefix, 0, {}});
        // Number 1 gives kScanF1 itself and 10 gives kScanF1 + 9. The prefix and the scan code are
        // two events, so the program reads them with two key requests.
        const int scan = shift ? (n == 11 ? kScanShiftF11 : kScanShiftF12) : kScanF1 - 1 + n;
        result.events.push_back({ScriptEvent::Kind::Key, scan, 0, {}});
      } else {
        why = "fkey needs a number 1 to 10, or shift 11 or shift 12";
      }
    } else if (verb == "imported") {
      ok = Trim(rest).empty();
      if (ok)
        result.events.push_back({ScriptEvent::Kind::Imported, 0, 0, {}});
      else
        why = "imported takes nothing after it";
    } else if (verb == "undo" || verb == "redo") {
      ok = Trim(rest).empty();
      if (ok)
        result.events.push_back({ScriptEvent::Kind::Key, verb == "undo" ? kKeyUndo : kKeyRedo, 0, {}});
      else
        why = std::string(verb) + " takes nothing after it";
    } else if (verb == "idle") {
      int n = 0;
      // The order matters: Word takes the number off rest first, so that Trim then sees only what
      // follows it and "idle 5 x" is refused.
      ok = Int(Word(rest), n, 1, 1000000000) && Trim(rest).empty();
      if (ok)
        result.events.push_back({ScriptEvent::Kind::Idle, n, 0, {}});
      else
        why = "idle needs a positive count";
    } else if (verb == "mouse") {
      std::string_view what = Word(rest);
      int a = 0, b = 0;
      if (what == "move") {
        ok = Int(Word(rest), a, -32768, 32767) && Int(Word(rest), b, -32768, 32767) && Trim(rest).empty();
        if (ok)
          result.events.push_back({ScriptEvent::Kind::MouseMove, a, b, {}});
        else
          why = "mouse move needs DX DY";
      } else if (what == "buttons") {
        ok = Int(Word(rest), a, 0, 3) && Trim(rest).empty();
        if (ok)
          result.events.push_back({ScriptEvent::Kind::MouseButtons, a, 0, {}});
        else
          why = "mouse buttons needs 0 to 3";
      } else if (what == "at") {
        ok = Int(Word(rest), a, 0, 639) && Int(Word(rest), b, 0, 479) && Trim(rest).empty();
        if (ok)
          result.events.push_back({ScriptEvent::Kind::MouseAt, a, b, {}});
        else
          why = "mouse at needs X 0-639 and Y 0-479";
      } else {
        ok = false;
        why = "mouse needs move, buttons or at";
      }
    } else if (verb == "screenshot" || verb == "dump" || verb == "drop") {
      // All the rest of the line is the name, so blanks inside it are kept.
      std::string_view path = Trim(rest);
      ok = !path.empty();
      if (ok) {
        const ScriptEvent::Kind kind = verb == "dump"   ? ScriptEvent::Kind::Dump
                                       : verb == "drop" ? ScriptEvent::Kind::Drop
                                                        : ScriptEvent::Kind::Screenshot;
        result.events.push_back({kind, 0, 0, std::string(path)});
      } else {
        why = std::string(verb) + " needs a file name";
      }
    } else {
      ok = false;
      why = "unknown event \"" + std::string(verb) + "\"";
    }
    // Events from before the error stay in the result, so callers must look at error and not at
    // whether the list is empty.
    if (!ok) {
      result.error = "line " + std::to_string(line_no) + ": " + why;
      return result;
    }
  }
  return result;
}

void ScriptPlayer::RunPending(MouseDriver& mouse, Platform& platform) {
  while (pos_ < events_.size()) {
    const ScriptEvent& e = events_[pos_];
    switch (e.kind) {
      case ScriptEvent::Kind::Key:
      case ScriptEvent::Kind::Idle:
      case ScriptEvent::Kind::Imported:
        return;
      case ScriptEvent::Kind::MouseMove:
        mouse.Move(e.a, e.b);
        // The recorder gets the mouse events here; screenshots and dumps have no recorder call.
        if (recorder_ != nullptr) recorder_->MouseMove(e.a, e.b);
        break;
      case ScriptEvent::Kind::MouseButtons:
        mouse.SetButtons(e.a);
        if (recorder_ != nullptr) recorder_->MouseButtons(e.a);
        break;
      case ScriptEvent::Kind::MouseAt:
        mouse.PlaceAt(e.a, e.b);
        if (recorder_ != nullptr) recorder_->MouseAt(e.a, e.b);
        break;
      case ScriptEvent::Kind::Screenshot:
        if (!platform.WriteScreenshot(e.path))
          std::fprintf(stderr, "cannot write screenshot %s\n", e.path.c_str());
        break;
      case ScriptEvent::Kind::Dump:
        if (platform.dump_writer) platform.dump_writer(e.path);
        break;
      case ScriptEvent::Kind::Drop:
        platform.DropFile(e.path);
        break;
    }
    ++pos_;
  }
}

bool ScriptPlayer::KeyNext() const {
  return pos_ < events_.size() && events_[pos_].kind == ScriptEvent::Kind::Key;
}

// Looks at the current event only and does not run pending ones, so a mouse event in front of the
// key makes it answer false.
bool ScriptPlayer::TakeKeyIf(int code) {
  if (!KeyNext() || events_[pos_].a != code) return false;
  ++pos_;
  return true;
}

bool ScriptPlayer::TakeImported() {
  if (pos_ >= events_.size() || events_[pos_].kind != ScriptEvent::Kind::Imported) return false;
  ++pos_;
  return true;
}

bool ScriptPlayer::TakeIdle() {
  if (pos_ >= events_.size() || events_[pos_].kind != ScriptEvent::Kind::Idle) return false;
  // An idle event of 3 answers true to three calls; the third resets the counter and moves on to
  // the next event.
  if (++idle_used_ >= events_[pos_].a) {
    idle_used_ = 0;
    ++pos_;
  }
  return true;
}

void ScriptPlayer::PassOverHistoryKeys(MouseDriver& mouse, Platform& platform) {
  for (;;) {
    // Import ends are dropped whatever between_commands says; history keys only while it is false.
    // Each round moves the position forward, so the loop ends.
    if (TakeImported()) {
      RunPending(mouse, platform);
      continue;
    }
    if (platform.between_commands || !KeyNext() || !IsHistoryKey(events_[pos_].a)) return;
    // Recorded where it was passed over, so that a replay meets the events after it at the same request.
    if (recorder_ != nullptr) recorder_->HistoryKey(events_[pos_].a);
    ++pos_;
    RunPending(mouse, platform);
  }
}

std::optional<int> ScriptPlayer::TakeKey(MouseDriver& mouse, Platform& platform) {
  for (;;) {
    RunPending(mouse, platform);
    PassOverHistoryKeys(mouse, platform);
    if (pos_ >= events_.size()) return std::nullopt;
    if (events_[pos_].kind == ScriptEvent::Kind::Idle) {
      // Recorded too: in a replay the events after it must wait for the same request.
      if (recorder_ != nullptr) recorder_->Idle(events_[pos_].a - idle_used_);
      idle_used_ = 0;
      ++pos_;
      continue;
    }
    // Only a key can be here: RunPending and PassOverHistoryKeys have consumed the other kinds,
    // and idle events were handled above.
    return events_[pos_++].a;
  }
}

std::string EscapeKey(int code) {
  switch (code) {
    case kKeyEscape:
      return "\\e";
    case kKeyEnter:
      return "\\n";
    case kKeyBackspace:
      return "\\b";
    case ' ':
      return "\\s";
    case '\\':
      return "\\\\";
    default:
      break;
  }
  // Codes 33 to 126 stand for themselves and the rest become two hex digits, the form Keys reads
  // back: 200 is written \xC8, and 12 * 16 + 8 is 200 again.
  if (code > 32 && code < 127) return std::string(1, static_cast<char>(code));
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02X", code & 0xFF);
  return buf;
}

InputRecorder::~InputRecorder() {
  if (file_ != nullptr) {
    Flush();
    std::fclose(file_);
  }
}

bool InputRecorder::Open(const std::string& path) {
  // Mode "w" empties an existing file. If opening fails, file_ stays null and the recording
  // methods write nothing.
  file_ = std::fopen(path.c_str(), "w");
  if (file_ != nullptr) std::fputs("# recorded session\n", file_);
  return file_ != nullptr;
}

void InputRecorder::EndKeys() {
  if (file_ != nullptr && !keys_.empty()) std::fprintf(file_, "keys %s\n", keys_.c_str());
  keys_.clear();
}

void InputRecorder::EndIdle() {
  if (file_ != nullptr && idle_ > 0) std::fprintf(file_, "idle %d\n", idle_);
  idle_ = 0;
}

void InputRecorder::Key(int code) {
  if (file_ == nullptr) return;
  if (IsHistoryKey(code)) {
    HistoryKey(code);
    return;
  }
  // Key ends the idle run and Idle ends the key run, so keys_ and idle_ never both hold something.
  // The other methods can therefore call EndKeys and EndIdle in either order.
  EndIdle();
  keys_ += EscapeKey(code);
}

void InputRecorder::Idle(int count) {
  if (file_ == nullptr) return;
  EndKeys();
  idle_ += count;
}

void InputRecorder::MouseMove(int dx, int dy) {
  // A motion of zero returns before the runs are ended, so it does not split a line of keys.
  if (file_ == nullptr || (dx == 0 && dy == 0)) return;
  EndKeys();
  EndIdle();
  std::fprintf(file_, "mouse move %d %d\n", dx, dy);
}

void InputRecorder::MouseButtons(int b) {
  if (file_ == nullptr) return;
  EndKeys();
  EndIdle();
  std::fprintf(file_, "mouse buttons %d\n", b);
}

void InputRecorder::MouseAt(int x, int y) {
  if (file_ == nullptr) return;
  EndKeys();
  EndIdle();
  std::fprintf(file_, "mouse at %d %d\n", x, y);
}

void InputRecorder::HistoryKey(int code) {
  if (file_ == nullptr) return;
  EndKeys();
  EndIdle();
  // Any code but kKeyUndo is written as redo, so callers must check IsHistoryKey first, as Key
  // does.
  std::fputs(code == kKeyUndo ? "undo\n" : "redo\n", file_);
}

void InputRecorder::Drop(const std::string& path) {
  if (file_ == nullptr) return;
  EndKeys();
  EndIdle();
  std::fprintf(file_, "drop %s\n", path.c_str());
}

void InputRecorder::Imported() {
  if (file_ == nullptr) return;
  EndKeys();
  EndIdle();
  std::fputs("imported\n", file_);
}

// Also ends the current run: a key recorded afterwards starts a new keys line, which replays the
// same.
void InputRecorder::Flush() {
  EndKeys();
  EndIdle();
  if (file_ != nullptr) std::fflush(file_);
}

}  // namespace orb
