// The table of the program's keys and mouse actions: the one source of the keys
// screen (F10), the README's keys table, the manual page's KEYS section and the
// web page's Keys panel.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orb {

enum class KeyGroup { MainLoop, Menus, FunctionKeys, Window, Mouse };

struct KeyEntry {
  // Key names separated by blanks, "or" between keys that do the same; a pair such
  // as "k j" goes with a "right / left" in `what`.
  const char* keys;
  const char* what;
  KeyGroup group;
};

std::span<const KeyEntry> KeyTable();
const char* KeyGroupName(KeyGroup group);

// The table as the README's markdown: a heading and a table for each group.
std::string KeysMarkdown();
// The table as the body of the manual page's KEYS section: a subsection for each group.
std::string KeysManPage();
// Each entry, the groups in their order, to `row`: the group's name, the keys, what they do.
void ForEachKeyRow(void (*row)(const char* group, const char* keys, const char* what));
inline constexpr int kKeysScreenColumns = 80;
inline constexpr int kKeysScreenRows = 25;
using KeysScreenText = std::array<std::array<char, kKeysScreenColumns>, kKeysScreenRows>;

// The keys screen (80 x 25): the groups in two columns, blank filled.
KeysScreenText KeysScreenGrid();
// Its rows, trailing blanks removed.
std::vector<std::string> KeysScreenRows();

}  // namespace orb
