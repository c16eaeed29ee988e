/*
 * Shows a full-screen list of files and folders in 80-column text and gives back the path of the
 * row the user opens, or nothing on Escape. The list is one vector of rows: the recent files
 * first, then "..", then the folder's entries. Entering a folder rebuilds it, while the movement
 * keys only change the selection. The key loop redraws everything before it waits for a key, so a
 * change to the rows, the selection or the notice needs no drawing of its own. The caller's screen
 * is copied before the first drawing and put back at the end.
 */
#include "ui/file_browser.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "machine/colours.h"
#include "machine/keys.h"
#include "model/folder_listing.h"
#include "platform/platform.h"
#include "services/terminal_text.h"

namespace orb {

namespace {

namespace fs = std::filesystem;

constexpr int kTitleRow = 1;
constexpr int kFirstListRow = 3;
constexpr int kNoticeRow = kFirstListRow + kBrowserRows;
constexpr int kHelpRow = kNoticeRow + 1;
constexpr int kWidth = 79;  // the last column left free: a row never runs on into the next
constexpr int kSizeWidth = 9;
constexpr int kDateWidth = 16;
// What a row has left after the marker (2), two gaps of 2, the size and the date: 79 - 2 - 2 - 9 -
// 2 - 16 = 48.
constexpr int kNameWidth = kWidth - 2 - 2 - kSizeWidth - 2 - kDateWidth;

// One line of the list. An Up row has an empty path and entry, because going up works from the
// browser's current folder.
struct Row {
  enum class Kind { Recent, Up, Folder, Model, Foreign };
  Kind kind = Kind::Up;
  std::string path;  // whole path
  FolderEntry entry;
};

// Shortens text to width with "..." at the cut; keep_end keeps the tail, which tells long paths
// apart. A 60-character name cut to 48 keeps 45. The width must be at least 3, or the unsigned
// subtraction wraps.
std::string Cut(const std::string& text, size_t width, bool keep_end) {
  if (text.size() <= width) return text;
  if (keep_end) return "..." + text.substr(text.size() - (width - 3));
  return text.substr(0, width - 3) + "...";
}

// Plain bytes below 10000, else one decimal in a larger unit: 10000 gives "9.8 KB".
std::string SizeText(uintmax_t size) {
  char text[32];
  if (size < 10000) {
    std::snprintf(text, sizeof text, "%ju B", size);
  } else {
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(size) / 1024;
    size_t unit = 0;
    // Stepping at 1000 rather than 1024 keeps the number short: 1048576 bytes are 1024 KB here and
    // become "1.0 MB". TB is the last unit, however large the value.
    while (value >= 1000 && unit + 1 < std::size(units)) {
      value /= 1024;
      ++unit;
    }
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  }
  return text;
}

// Local time, 16 characters for a four-digit year; empty when the time cannot be converted.
std::string DateText(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  char text[32] = "";
  if (::localtime_r(&t, &local) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

// Gives exactly width bytes, cutting longer text, so that the columns line up.
std::string Padded(std::string text, size_t width, bool right) {
  if (text.size() >= width) return text.substr(0, width);
  const std::string blanks(width - text.size(), ' ');
  return right ? blanks + text : text + blanks;
}

// The name a row is found by with a letter, and shown by.
std::string RowName(const Row& row) {
  return row.kind == Row::Kind::Up ? ".." : row.entry.name;
}

// Names pass through ScreenName before they are cut, so the widths count screen characters and not
// UTF-8 bytes.
std::string RowText(const Row& row, bool selected) {
  std::string name;
  switch (row.kind) {
    case Row::Kind::Up:
      name = "..";
      break;
    case Row::Kind::Recent:
      name = Cut(ScreenName(row.path), kNameWidth, true);
      break;
    case Row::Kind::Folder:
      name = Cut(ScreenName(row.entry.name) + "/", kNameWidth, false);
      break;
    default:
      name = Cut(ScreenName(row.entry.name), kNameWidth, false);
      break;
  }
  std::string size;
  if (row.kind == Row::Kind::Folder || row.kind == Row::Kind::Up) {
    size = "folder";
  } else {
    size = SizeText(row.entry.size);
  }
  std::string text = std::string(selected ? "> " : "  ") + Padded(name, kNameWidth, false) + "  " +
                     Padded(size, kSizeWidth, true);
  if (row.kind != Row::Kind::Up) text += "  " + DateText(row.entry.modified);
  return text;
}

int RowColour(const Row& row) {
  switch (row.kind) {
    case Row::Kind::Recent:
      return kLightCyan;
    case Row::Kind::Up:
    case Row::Kind::Folder:
      return kLightBlue;
    case Row::Kind::Model:
      return kWhite;
    case Row::Kind::Foreign:
      return kLightGray;
  }
  return kLightGray;
}

class Browser {
 public:
  explicit Browser(const std::vector<std::string>& recent) {
    for (const std::string& path : recent) {
      // A recent file that LookAtFile gives no entry for is left out of the list.
      if (std::optional<FolderEntry> entry = LookAtFile(path))
        recent_.push_back({Row::Kind::Recent, path, std::move(*entry)});
    }
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (ec) {
      // The notice is set last because Enter writes its own. Show is needed after a failed Enter,
      // which leaves the rows as they were, here still empty.
      if (!Enter("/", {})) Show("/", {});
      notice_ = "the current folder is not known: " + ec.message();
    } else if (!Enter(here.string(), {})) {
      Show(here.string(), {});  // shown empty with its reason: ".." still leads up
    }
  }

  std::optional<std::string> Run() {
    for (;;) {
      Draw();
      int key = Sys().ReadKey();
      // Function keys arrive as a prefix and a scan code; the added 0x100 keeps them apart from
      // characters and out of the letter search.
      if (key == kKeyFunctionPrefix) key = 0x100 | Sys().ReadKey();
      const int count = static_cast<int>(rows_.size());
      if (key == kKeyEscape) return std::nullopt;
      if (key == 'i' || key == (0x100 | kScanUp)) {
        // Adding count - 1 steps back without going negative: from row 0 of 5, (0 + 4) % 5 is row
        // 4. The count is never 0, as Show leaves at least one row.
        selection_ = (selection_ + count - 1) % count;
      } else if (key == 'm' || key == (0x100 | kScanDown)) {
        selection_ = (selection_ + 1) % count;
      } else if (key == kKeyEnter || key == '+' || key == ' ') {
        if (std::optional<std::string> chosen = Open(rows_[static_cast<size_t>(selection_)])) return chosen;
      } else if (key == kKeyBackspace) {
        GoUp();
      } else if (key > ' ' && key < 0x7F) {
        // The lower-case i and m are taken above as movement, so names with those initials are
        // found with the capital letters.
        GoToLetter(static_cast<char>(key));
      }
    }
  }

 private:
  // Lists the folder, the selection on the entry named `select` (else the first row);
  // false, with the reason in the notice, when it cannot be read.
  bool Enter(const std::string& folder, const std::string& select) {
    // On failure the folder, rows and selection stay as they were, so the user remains in the old
    // list and sees the reason.
    FolderListing listing = ListFolder(folder);
    if (!listing.error.empty()) {
      notice_ = "cannot read " + ScreenName(folder) + ": " + listing.error;
      return false;
    }
    notice_ = listing.partial ? "a large folder: only the first " + std::to_string(kMostFolderEntries) +
                                    " entries are looked at"
                              : "";
    Show(folder, listing.entries);
    for (size_t r = 0; r < rows_.size(); ++r) {
      // Looked for after Show, which resets the selection. Recent rows are skipped, since one may
      // carry the same name as an entry of this folder.
      if (rows_[r].kind != Row::Kind::Recent && rows_[r].kind != Row::Kind::Up &&
          rows_[r].entry.name == select)
        selection_ = static_cast<int>(r);
    }
    return true;
  }

  // Replaces the rows and resets selection and scrolling but leaves the notice alone. The root
  // gets no ".." unless the list would otherwise be empty; opening that row there does nothing.
  void Show(const std::string& folder, const std::vector<FolderEntry>& entries) {
    folder_ = folder;
    rows_ = recent_;
    if (fs::path(folder) != fs::path(folder).root_path()) rows_.push_back({Row::Kind::Up, {}, {}});
    for (const FolderEntry& e : entries) {
      const Row::Kind kind = e.kind == FolderEntry::Kind::Folder  ? Row::Kind::Folder
                             : e.kind == FolderEntry::Kind::Model ? Row::Kind::Model
                                                                  : Row::Kind::Foreign;
      rows_.push_back({kind, (fs::path(folder) / e.name).string(), e});
    }
    if (rows_.empty()) rows_.push_back({Row::Kind::Up, {}, {}});  // the root, with nothing in it
    selection_ = 0;
    top_ = 0;
  }

  // By value: going into a folder replaces the rows.
  std::optional<std::string> Open(Row row) {
    // Nothing returned means that browsing goes on; a path ends the key loop.
    switch (row.kind) {
      case Row::Kind::Up:
        GoUp();
        return std::nullopt;
      case Row::Kind::Folder:
        Enter(row.path, {});
        return std::nullopt;
      default:
        return row.path;
    }
  }

  void GoUp() {
    const fs::path here(folder_);
    if (here == here.root_path()) return;
    // The folder just left becomes the selected row: from /a/b/c the list shows /a/b with c
    // selected.
    Enter(here.parent_path().string(), here.filename().string());
  }

  // The next row after the selection whose name begins with the letter, in either case.
  void GoToLetter(char letter) {
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    const int count = static_cast<int>(rows_.size());
    // Wraps round and tries the selected row last: with 5 rows and row 3 selected the order is 4,
    // 0, 1, 2, 3. A lone match therefore stays selected.
    for (int step = 1; step <= count; ++step) {
      const int r = (selection_ + step) % count;
      const std::string name = RowName(rows_[static_cast<size_t>(r)]);
      if (!name.empty() && lower(name[0]) == lower(letter)) {
        selection_ = r;
        return;
      }
    }
  }

  void Draw() {
    Screen& screen = Sys().screen;
    if (screen.mode != ScreenMode::Text80) screen.TextMode(ScreenMode::Text80);
    TextScreen& text = screen.text;
    text.TextBackground(kBlack);
    text.ClrScr();
    text.GotoXY(1, kTitleRow);
    text.TextColor(kYellow);
    const std::string title = "Open a file: ";
    text.Write(title + Cut(ScreenName(folder_), kWidth - title.size(), true));
    // Scrolls just far enough to bring the selection into view: one row below the last visible row
    // moves the list by one.
    if (selection_ < top_) top_ = selection_;
    if (selection_ >= top_ + kBrowserRows) top_ = selection_ - kBrowserRows + 1;
    for (int i = 0; i < kBrowserRows && top_ + i < static_cast<int>(rows_.size()); ++i) {
      const int r = top_ + i;
      const Row& row = rows_[static_cast<size_t>(r)];
      const bool selected = r == selection_;
      text.GotoXY(1, kFirstListRow + i);
      text.TextBackground(selected ? kBlue : kBlack);
      text.TextColor(selected ? kWhite : RowColour(row));
      // Padded to the full width so that the selection's background runs across the whole row.
      text.Write(Padded(RowText(row, selected), kWidth, false));
    }
    text.TextBackground(kBlack);
    if (!notice_.empty()) {
      text.GotoXY(1, kNoticeRow);
      text.TextColor(kLightRed);
      text.Write(Cut(notice_, kWidth, false));
    }
    text.GotoXY(1, kHelpRow);
    text.TextColor(kLightGreen);
    text.Write("i m move, Enter opens, Backspace goes up, a letter finds a name, Esc closes");
  }

  // Looked up once when the browser opens and copied to the head of every list.
  std::vector<Row> recent_;
  std::vector<Row> rows_;
  std::string folder_;
  // Stays through key presses until a folder is entered or fails to be read.
  std::string notice_;
  int selection_ = 0;
  // Index of the first row in view; Draw adjusts it to the selection.
  int top_ = 0;
};

// The screen as it was, put back however the browser ends.
class KeptScreen {
 public:
  KeptScreen() : mode_(Sys().screen.mode), gfx_(Sys().screen.gfx), text_(Sys().screen.text) {}
  ~KeptScreen() {
    Screen& screen = Sys().screen;
    screen.mode = mode_;
    screen.gfx = gfx_;
    screen.text = text_;
  }
  // A copy would put the screen back a second time when it is destroyed.
  KeptScreen(const KeptScreen&) = delete;
  KeptScreen& operator=(const KeptScreen&) = delete;

 private:
  ScreenMode mode_;
  Graphics gfx_;
  TextScreen text_;
};

}  // namespace

// Turns UTF-8 into one byte per character. A two-byte sequence up to 0xFF keeps its code: C3 A9
// gives (3 << 6) | 0x29 = 0xE9. Higher characters, longer sequences and a pair cut off at the end
// become "?".
std::string ScreenName(const std::string& name) {
  const std::string safe = EscapeForTerminal(name);
  std::string shown;
  for (size_t i = 0; i < safe.size();) {
    const auto lead = static_cast<unsigned char>(safe[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length == 1) {
      shown.push_back(safe[i]);
    } else {
      const unsigned point = length == 2 && i + 1 < safe.size()
                                 ? ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(safe[i + 1]) & 0x3Fu)
                                 : 0x100;
      shown.push_back(point <= 0xFF ? static_cast<char>(point) : '?');
    }
    i += length;
  }
  return shown;
}

std::optional<std::string> BrowseForFile(const std::vector<std::string>& recent) {
  // Must come before the browser draws; as the first local it is also destroyed last.
  const KeptScreen kept;
  Browser browser(recent);
  return browser.Run();
}

}  // namespace orb
