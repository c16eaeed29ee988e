/*
 * Holds one constant table of keys and turns it into markdown, roff and an 80 x 25 character grid.
 * Each output walks the groups in kGroupOrder and, within a group, the entries in table order, so
 * an entry's place in the table matters only among its own group. The markup helpers split the key
 * text at blanks and " or ", which makes the spelling of an entry part of its format.
 */
#include "ui/keys_table.h"

#include <algorithm>
#include <array>

namespace orb {

namespace {

using enum KeyGroup;

// Each entry fits a column of the keys screen: the keys in 10 characters and the
// text in 28, or both in 38 with a blank between.
constexpr std::array<KeyEntry, 37> kKeys = {{
    {"k j", "move right / left", MainLoop},
    {"i m", "move up / down", MainLoop},
    {"a z", "move away / nearer", MainLoop},
    {"0 9", "turn forwards / backwards", MainLoop},
    {"5", "type an axle and convert", MainLoop},
    {"6 7 8", "convert about x / y / z axle", MainLoop},
    {"r", "ask for the axle again", MainLoop},
    {"3", "generate the closed surface", MainLoop},
    {"4", "generate a random terrain", MainLoop},
    {"l", "the point table", MainLoop},
    {"c", "type the drawing colour", MainLoop},
    {"v", "show the axle depth", MainLoop},
    {"w", "draw the menu bar again", MainLoop},
    {"q", "the command list", MainLoop},
    {"Esc", "quit prompt: y quits", MainLoop},
    {"1", "quit at once, without asking", MainLoop},
    {"i or j", "previous entry", Menus},
    {"m or k", "next entry", Menus},
    {"+ or space", "carry out the entry", Menus},
    {"Esc", "close", Menus},
    {"F1", "File menu: load, save, quit", FunctionKeys},
    {"F2", "Edit menu: makers and editor", FunctionKeys},
    {"F4", "settings of the view", FunctionKeys},
    {"F5", "Object menu: the objects", FunctionKeys},
    {"F10", "this screen of the keys", FunctionKeys},
    {"Ctrl+Z", "undo the last command", FunctionKeys},
    {"Ctrl+Y or Ctrl+Shift+Z", "redo", FunctionKeys},
    {"Ctrl+O", "open a file from a list", FunctionKeys},
    {"F11 or Alt+Enter", "fullscreen on / off", Window},
    {"F12", "a screenshot into the folder", Window},
    {"Shift+F11", "write a turning picture", Window},
    {"Shift+F12", "write a drawing of the view", Window},
    {"left drag", "turn the model", Mouse},
    {"right drag", "move it across", Mouse},
    {"both buttons", "move it in depth", Mouse},
    {"left click", "on the bar opens the menu", Mouse},
    {"drop", "open the file dropped", Mouse},
}};

// A group left out here would still be in KeyTable, but in none of the outputs made from it.
constexpr std::array<KeyGroup, 5> kGroupOrder = {MainLoop, Menus, FunctionKeys, Window, Mouse};

// The keys split at " or ": the alternatives.
std::vector<std::string> Alternatives(std::string_view keys) {
  std::vector<std::string> out;
  for (;;) {
    // "i or j" gives "i" and "j"; without " or " the whole text is the one alternative. The 4
    // below is the length of " or ".
    const size_t at = keys.find(" or ");
    out.emplace_back(keys.substr(0, at));
    if (at == std::string_view::npos) return out;
    keys.remove_prefix(at + 4);
  }
}

// Code marks go round single characters only: "k j" becomes "`k` `j`", and "+ or space" becomes
// "`+` or space".
std::string MarkdownKeys(std::string_view keys) {
  std::string out;
  for (const std::string& alternative : Alternatives(keys)) {
    if (!out.empty()) out += " or ";
    std::string_view rest = alternative;
    std::string words;
    while (!rest.empty()) {
      const size_t blank = rest.find(' ');
      const std::string_view word = rest.substr(0, blank);
      if (!words.empty()) words += ' ';
      // A key that is a character, as typed; a named key as its name.
      words += word.size() == 1 ? "`" + std::string(word) + "`" : std::string(word);
      // The last word has no blank after it; npos + 1 would wrap to 0 and the loop would take the
      // same word for ever.
      rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
    out += words;
  }
  return out;
}

// A bare "|" would end the table cell, so it gets a backslash.
std::string MarkdownText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

// Text for roff: backslashes and minus signs escaped, no line starting as a request.
std::string RoffText(std::string_view text) {
  // The zero-width "\&" keeps a leading "." or "'" from being read as the start of a request.
  std::string out = text.starts_with('.') || text.starts_with('\'') ? "\\&" : "";
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  return out;
}

// .BR sets its arguments in bold and roman by turns, so the keys come out bold and each "or"
// between them roman: "i or j" gives .BR "i" " or " "j". The quotes keep blanks inside one
// argument.
std::string ManKeys(std::string_view keys) {
  const std::vector<std::string> alternatives = Alternatives(keys);
  if (alternatives.size() == 1) return ".B \"" + RoffText(keys) + "\"";
  std::string out = ".BR";
  for (size_t i = 0; i < alternatives.size(); ++i) {
    if (i > 0) out += " \" or \"";
    out += " \"" + RoffText(alternatives[i]) + "\"";
  }
  return out;
}

// Two columns of 39 with 2 blanks between fill the 80: cells 0 to 38 and 41 to 79. In each, 11 for
// the keys and their blank leave 28 for the text.
constexpr int kColumnWidth = 39;
constexpr int kKeysWidth = 11;
constexpr int kFirstRow = 2;  // from 0

// Text into the grid at a row and a column's start, cut to the column.
void Put(KeysScreenText& grid, int row, int at, std::string_view text) {
  // The remainder is the offset within the column: at 52 it is 11, which leaves 28 cells. An
  // offset above 39 would make the room negative, and the cast would turn that into no limit at
  // all, so callers must keep within the column.
  const size_t room =
      static_cast<size_t>(std::min(kColumnWidth - at % (kColumnWidth + 2), kKeysScreenColumns - at));
  text = text.substr(0, std::min(text.size(), room));
  std::copy(text.begin(), text.end(), grid[static_cast<size_t>(row)].begin() + at);
}

}  // namespace

std::span<const KeyEntry> KeyTable() {
  return kKeys;
}

const char* KeyGroupName(KeyGroup group) {
  switch (group) {
    case MainLoop:
      return "Main loop";
    case Menus:
      return "Menus and dialogs";
    case FunctionKeys:
      return "Function and control keys";
    case Window:
      return "Window and pictures";
    case Mouse:
      return "Mouse";
  }
  return "";
}

std::string KeysMarkdown() {
  std::string out;
  for (KeyGroup group : kGroupOrder) {
    if (!out.empty()) out += '\n';
    // The empty line after the heading is needed for the rows below it to be read as a table.
    out += "**" + std::string(KeyGroupName(group)) + "**\n\n| Key | What it does |\n|---|---|\n";
    for (const KeyEntry& e : kKeys) {
      if (e.group == group) out += "| " + MarkdownKeys(e.keys) + " | " + MarkdownText(e.what) + " |\n";
    }
  }
  return out;
}

std::string KeysManPage() {
  std::string out;
  for (KeyGroup group : kGroupOrder) {
    out += ".SS " + std::string(KeyGroupName(group)) + "\n";
    for (const KeyEntry& e : kKeys) {
      // .TP takes the next line as the tag and the one after as its description. The full stop is
      // added here, so the table's texts carry none.
      if (e.group == group) out += ".TP\n" + ManKeys(e.keys) + "\n" + RoffText(e.what) + ".\n";
    }
  }
  return out;
}

// The pointers handed to `row` are to string literals and stay valid after the call.
void ForEachKeyRow(void (*row)(const char* group, const char* keys, const char* what)) {
  for (KeyGroup group : kGroupOrder) {
    for (const KeyEntry& e : kKeys) {
      if (e.group == group) row(KeyGroupName(group), e.keys, e.what);
    }
  }
}

KeysScreenText KeysScreenGrid() {
  KeysScreenText grid;
  // The array starts with indeterminate contents, and Put writes only the cells of its text.
  for (auto& row : grid) row.fill(' ');
  Put(grid, 0, 0, "ORBITALISCOPE 3D: the keys");
  constexpr std::string_view kBack = "any key goes back";
  Put(grid, 0, kKeysScreenColumns - static_cast<int>(kBack.size()), kBack);
  int column = 0;
  int row = kFirstRow;
  for (KeyGroup group : kGroupOrder) {
    // One for the group's heading, then one for each entry.
    int lines = 1;
    for (const KeyEntry& e : kKeys) lines += e.group == group ? 1 : 0;
    // A group stays in one column, a blank row after the one before it.
    if (row > kFirstRow) ++row;
    // The main loop's 17 lines take rows 2 to 18 and the menus' 5 take rows 20 to 24, just filling
    // the column. The function keys would need rows 26 to 34, so they start the second column at
    // row 2.
    if (row + lines > kKeysScreenRows) {
      ++column;
      row = kFirstRow;
    }
    if (column > 1) break;  // the table outgrew the screen: the test of the screen says so
    const int at = column * (kColumnWidth + 2);
    Put(grid, row++, at, KeyGroupName(group));
    for (const KeyEntry& e : kKeys) {
      if (e.group != group) continue;
      Put(grid, row, at, e.keys);
      // Long keys push their text to the right: "F1" has it at offset 11, "Ctrl+Y or Ctrl+Shift+Z"
      // with its 22 characters at 23.
      const int what = at + std::max(kKeysWidth, static_cast<int>(std::string_view(e.keys).size()) + 1);
      if (what < at + kColumnWidth) Put(grid, row, what, e.what);
      ++row;
    }
  }
  return grid;
}

std::vector<std::string> KeysScreenRows() {
  std::vector<std::string> rows;
  for (const auto& r : KeysScreenGrid()) {
    std::string row(r.begin(), r.end());
    // In a blank row nothing is found, npos + 1 wraps to 0 and the whole row is erased, leaving an
    // empty string.
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace orb
