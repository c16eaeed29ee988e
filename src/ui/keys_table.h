// The table of the program's keys and mouse actions: the one source of the keys
// screen (F10), the README's keys table, the manual page's KEYS section and the
// web page's Keys panel.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orb {

enum class KeyGroup { MainLoop, Menus, FunctionKeys, Window, Mouse };

struct KeyEntry {
  // Key names separated by blanks, "or" between keys that do the same; a pair such
  // as "k j" goes with a "right / left" in `what`.
  std::string_view keys;
  std::string_view what;
  KeyGroup group;
};

std::span<const KeyEntry> KeyTable();
std::string_view KeyGroupName(KeyGroup group);

// The table as the README's markdown: a heading and a table for each group.
std::string KeysMarkdown();
// The table as the body of the manual page's KEYS section: a subsection for each group.
std::string KeysManPage();
// One line for each entry: group, keys and what, separated by tabs.
std::string KeysTabSeparated();
// The 25 rows of the keys screen (80 columns): the groups in two columns.
std::vector<std::string> KeysScreenRows();

}  // namespace orb
