#include "keyboard/terminfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace easter {
namespace {

// A compiled entry laid out by hand: names, no booleans, `numbers` numbers of `width` bytes,
// and string capabilities given by their place in term.h's order.
std::string entry(unsigned magic, unsigned width, std::size_t numbers,
                  const std::vector<std::pair<std::size_t, std::string>>& strings) {
  const std::string names = "test|a terminal for the tests";
  std::size_t count = 0;
  for (const auto& s : strings) count = std::max(count, s.first + 1);
  std::vector<int> offsets(count, -1);
  std::string table;
  for (const auto& [index, text] : strings) {
    offsets[index] = static_cast<int>(table.size());
    table += text;
    table.push_back('\0');
  }
  std::string out;
  const auto u16 = [&out](unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  u16(magic);
  u16(static_cast<unsigned>(names.size() + 1));
  u16(1);  // one boolean: the names then end on an odd byte, and a pad byte follows
  u16(static_cast<unsigned>(numbers));
  u16(static_cast<unsigned>(count));
  u16(static_cast<unsigned>(table.size()));
  out += names;
  out.push_back('\0');
  out.push_back('\1');
  if (out.size() % 2 != 0) out.push_back('\0');
  out.append(numbers * width, '\xff');
  for (const int offset : offsets) u16(offset < 0 ? 0xFFFF : static_cast<unsigned>(offset));
  return out + table;
}

constexpr std::size_t rmkx = 88, smkx = 89;
constexpr unsigned legacy = 0432, wide = 01036;

TEST(Terminfo, KeypadStringsOfAnEntry) {
  struct Case {
    std::string file;
    KeypadStrings expected;
    const char* what;
  };
  const Case cases[] = {
      {entry(legacy, 2, 3, {{rmkx, "\x1b[?1l\x1b>"}, {smkx, "\x1b[?1h\x1b="}}),
       {"\x1b[?1h\x1b=", "\x1b[?1l\x1b>"},
       "xterm's, legacy format"},
      {entry(wide, 4, 5, {{rmkx, "\x1b>"}, {smkx, "\x1b="}}), {"\x1b=", "\x1b>"}, "32-bit numbers"},
      {entry(legacy, 2, 0, {{rmkx, "\x1b>$<5>"}, {smkx, "$<2/>\x1b="}}),
       {"\x1b=", "\x1b>"},
       "padding dropped"},
      {entry(legacy, 2, 0, {{0, "\t"}}), {}, "no smkx (the Linux console)"},
      {entry(legacy, 2, 0, {{smkx, "\x1b="}}), {}, "smkx without rmkx: neither"},
      {entry(legacy, 2, 0, {{rmkx, "\x1b>"}, {smkx, "\x1b=\n"}}), {}, "a control byte inside"},
      {entry(legacy, 2, 0, {{rmkx, "x"}, {smkx, "y"}}), {}, "not an escape sequence"},
      {entry(legacy, 2, 0, {{rmkx, "\x1b>"}, {smkx, "\x1b[?" + std::string(40, '1') + "h"}}),
       {},
       "too long"},
      {entry(legacy, 2, 0, {{rmkx, "\x1b[?1;1034l"}, {smkx, "\x1b[?1;1034h"}}),
       {"\x1b[?1;1034h", "\x1b[?1;1034l"},
       "two modes in one DECSET"},
      // An entry may hold anything; only keypad mode sequences ever go to the terminal.
      {entry(legacy, 2, 0, {{rmkx, "\x1b>"}, {smkx, "\x1b=\x1b]52;c;aGk=\x1b\\"}}),
       {},
       "a clipboard write (OSC 52) behind DECKPAM"},
      {entry(legacy, 2, 0, {{rmkx, "\x1b>"}, {smkx, "\x1b]0;title\x1b\\"}}), {}, "a title"},
      {entry(legacy, 2, 0,
             {{rmkx,
               "\x1b"
               "c"},
              {smkx, "\x1b="}}),
       {},
       "a reset (RIS)"},
      {entry(legacy, 2, 0, {{rmkx, "\x1b>"}, {smkx, "\x1b[8;50;200t"}}), {}, "a window resize"},
      {entry(legacy, 2, 0, {{rmkx, "\x1b>"}, {smkx, "\x1b[4h"}}), {}, "an ANSI mode (IRM)"},
      {entry(legacy, 2, 0, {{rmkx, "\x1b>"}, {smkx, "\x1b[?h"}}), {}, "DECSET without a mode"},
      {entry(legacy, 2, 0, {{rmkx, "\x1b>"}, {smkx, "\x1b[?1;h"}}), {}, "a parameter left open"},
      {entry(0x1234, 2, 0, {{rmkx, "\x1b>"}, {smkx, "\x1b="}}), {}, "not a terminfo entry"},
      {entry(legacy, 2, 0, {{rmkx, "\x1b>"}, {smkx, "\x1b="}}).substr(0, 40), {}, "cut short"},
      {"", {}, "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KeypadStrings found = keypad_strings_of_entry(c.file);
    EXPECT_EQ(found.enter, c.expected.enter);
    EXPECT_EQ(found.leave, c.expected.leave);
  }
}

// A folder of terminfo entries of the test's own, as $TERMINFO while it lives; the
// variable as it was, and no folder, afterwards.
struct TerminfoFolder {
  std::string root;
  std::optional<std::string> saved;
  TerminfoFolder() {
    char folder[] = "/tmp/easter-terminfo-XXXXXX";
    if (mkdtemp(folder) != nullptr) root = folder;
    if (const char* before = std::getenv("TERMINFO")) saved = before;
    setenv("TERMINFO", root.c_str(), 1);
  }
  ~TerminfoFolder() {
    if (saved) {
      setenv("TERMINFO", saved->c_str(), 1);
    } else {
      unsetenv("TERMINFO");
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  TerminfoFolder(const TerminfoFolder&) = delete;
  TerminfoFolder& operator=(const TerminfoFolder&) = delete;
  std::string path(const std::string& name) const { return root + "/" + name; }
};

// The lookup: $TERMINFO first, the first letter's folder or its hex name, and no type
// name that could leave the folder.
TEST(Terminfo, LooksUpTheTypeWhereTheLibraryDoes) {
  const TerminfoFolder folder;
  ASSERT_FALSE(folder.root.empty());
  mkdir(folder.path("t").c_str(), 0700);
  mkdir(folder.path("74").c_str(), 0700);
  std::ofstream(folder.path("t/test-a")) << entry(legacy, 2, 0, {{rmkx, "\x1b>"}, {smkx, "\x1b="}});
  std::ofstream(folder.path("74/test-b"))
      << entry(legacy, 2, 0, {{rmkx, "\x1b[?1l"}, {smkx, "\x1b[?1h"}});
  EXPECT_EQ(keypad_strings("test-a").enter, "\x1b=");
  EXPECT_EQ(keypad_strings("test-b").enter, "\x1b[?1h");
  EXPECT_EQ(keypad_strings("../t/test-a").enter, "");
  EXPECT_EQ(keypad_strings("").enter, "");
  EXPECT_EQ(keypad_strings(nullptr).enter, "");
}

// An entry that is not a regular file is not read: a FIFO would wait for a writer for ever,
// and a link to a terminal would eat the keys typed there. (The alarm turns a hang into a
// failure.)
TEST(Terminfo, OnlyARegularFileIsRead) {
  const TerminfoFolder folder;
  ASSERT_FALSE(folder.root.empty());
  mkdir(folder.path("f").c_str(), 0700);
  ASSERT_EQ(mkfifo(folder.path("f/fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink(folder.path("f/fifo").c_str(), folder.path("f/link").c_str()), 0);
  alarm(10);
  EXPECT_EQ(keypad_strings("fifo").enter, "");
  EXPECT_EQ(keypad_strings("link").enter, "");
  alarm(0);
}

// The system's own xterm entry, where the machine has one.
TEST(Terminfo, TheSystemsXterm) {
  if (access("/lib/terminfo/x/xterm", R_OK) != 0 &&
      access("/usr/share/terminfo/x/xterm", R_OK) != 0) {
    GTEST_SKIP() << "no xterm terminfo entry on this machine";
  }
  const KeypadStrings xterm = keypad_strings("xterm");
  EXPECT_EQ(xterm.enter, "\x1b[?1h\x1b=");
  EXPECT_EQ(xterm.leave, "\x1b[?1l\x1b>");
  EXPECT_TRUE(shifts_cells("xterm"));
}

// ICH and DCH are taken only in their standard forms, one of each pair at least.
TEST(Terminfo, TheRowsCellsMovedByTheTerminal) {
  constexpr std::size_t dch1 = 21, ich1 = 52, dch = 105, ich = 108;
  struct Case {
    std::vector<std::pair<std::size_t, std::string>> strings;
    bool shifts;
    const char* what;
  };
  const Case cases[] = {
      {{{ich, "\x1b[%p1%d@"}, {dch, "\x1b[%p1%dP"}}, true, "ich and dch"},
      {{{ich1, "\x1b[@"}, {dch1, "\x1b[P"}}, true, "ich1 and dch1"},
      {{{ich, "\x1b[%p1%d@"}, {dch1, "\x1b[P"}}, true, "ich and dch1"},
      {{{ich, "\x1b[%p1%d@"}}, false, "no delete"},
      {{{dch, "\x1b[%p1%dP"}, {dch1, "\x1b[P"}}, false, "no insert"},
      {{{ich1, "\x1b[4h\x1b[@"}, {dch1, "\x1b[P"}}, false, "an insert of another form"},
      {{{rmkx, "\x1b[?1l"}, {smkx, "\x1b[?1h"}}, false, "neither"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shifts_cells_of_entry(entry(legacy, 2, 3, c.strings)), c.shifts);
    EXPECT_EQ(shifts_cells_of_entry(entry(wide, 4, 3, c.strings)), c.shifts);
  }
  EXPECT_FALSE(shifts_cells_of_entry(entry(legacy, 2, 3, cases[0].strings).substr(0, 40)));
}

}  // namespace
}  // namespace easter
