#include "keyboard/terminfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace easter {

namespace {

// The compiled entry: a header of six 16-bit little-endian numbers (magic, the sizes of
// the names, the booleans, the numbers, the string offsets and the string table), then
// those sections; the numbers are 16 bits wide under the legacy magic, 32 under the other.
constexpr unsigned magic_legacy = 0432;
constexpr unsigned magic_32bit = 01036;
// The string capabilities' places in the offset table (term.h's order).
constexpr std::size_t keypad_local = 88;  // rmkx
constexpr std::size_t keypad_xmit = 89;   // smkx
constexpr std::size_t max_sequence = 32;
constexpr std::size_t max_entry = 32768;

std::optional<unsigned> u16(std::string_view file, std::size_t at) {
  if (at + 2 > file.size()) return std::nullopt;
  return static_cast<unsigned>(static_cast<unsigned char>(file[at])) |
         static_cast<unsigned>(static_cast<unsigned char>(file[at + 1])) << 8;
}

// One keypad mode sequence at the front of `s`, taken off: DECSET or DECRST of private
// modes (CSI ? Pn ; ... h or l), DECKPAM (ESC =) or DECKPNM (ESC >).
bool take_keypad_mode(std::string_view& s) {
  if (s.size() >= 2 && s[0] == '\x1b' && (s[1] == '=' || s[1] == '>')) {
    s.remove_prefix(2);
    return true;
  }
  if (s.substr(0, 3) != "\x1b[?") return false;
  std::size_t i = 3;
  bool digit_before = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      digit_before = true;
    } else if (s[i] == ';' && digit_before) {
      digit_before = false;
    } else {
      break;
    }
  }
  if (!digit_before || i == s.size() || (s[i] != 'h' && s[i] != 'l')) return false;
  s.remove_prefix(i + 1);
  return true;
}

// A string of the table, its padding dropped; nullopt unless it is what keypad transmit
// mode's strings are: keypad mode sequences alone or in a row. Anything else an entry may
// hold (a title, a clipboard write, a reset, a window resize) is never sent.
std::optional<std::string> plain_sequence(std::string_view table, unsigned offset) {
  if (offset >= table.size()) return std::nullopt;
  const std::size_t end = table.find('\0', offset);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view s = table.substr(offset, end - offset);
  std::string out;
  while (!s.empty()) {
    if (s.substr(0, 2) == "$<") {  // padding: a delay the terminal never needed here
      const std::size_t close = s.find('>');
      if (close == std::string_view::npos) return std::nullopt;
      s.remove_prefix(close + 1);
      continue;
    }
    out.push_back(s.front());
    s.remove_prefix(1);
  }
  if (out.empty() || out.size() > max_sequence) return std::nullopt;
  std::string_view rest = out;
  while (!rest.empty()) {
    if (!take_keypad_mode(rest)) return std::nullopt;
  }
  return out;
}

// Only a regular file is read: opened without blocking (a FIFO would wait for a writer),
// and anything else (a FIFO, a link to a terminal, a device) is left at once.
std::string read_entry(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return {};
  }
  std::string file;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0 || file.size() + static_cast<std::size_t>(n) > max_entry) break;
    file.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  return file;
}

// A folder's entry for `term`: DIR/x/NAME, or DIR/78/NAME where the first letter's folder is
// named by its hex code.
std::string entry_in(const std::string& dir, std::string_view term) {
  if (dir.empty()) return {};
  static constexpr char hex[] = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(term[0]);
  for (const std::string& sub :
       {std::string(1, term[0]), std::string{hex[first >> 4], hex[first & 15]}}) {
    std::string file = read_entry(dir + "/" + sub + "/" + std::string(term));
    if (!file.empty()) return file;
  }
  return {};
}

bool safe_name(std::string_view term) {
  return !term.empty() && term.size() <= 128 && term[0] != '.' &&
         term.find('/') == std::string_view::npos;
}

std::string getenv_string(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

namespace {

// The string section of a compiled entry: the offset table and the string table.
struct EntryStrings {
  std::string_view file;
  std::size_t offsets_at = 0;
  unsigned count = 0;
  std::string_view table;
  bool valid = false;
};

EntryStrings entry_strings(std::string_view file) {
  EntryStrings found;
  const auto magic = u16(file, 0);
  if (!magic || (*magic != magic_legacy && *magic != magic_32bit)) return found;
  unsigned sizes[5] = {};
  for (std::size_t i = 0; i < 5; ++i) {
    const auto size = u16(file, 2 + 2 * i);
    if (!size || *size >= 0x8000) return found;
    sizes[i] = *size;
  }
  // Named one by one: clang 14 lets no lambda capture a structured binding.
  const unsigned names = sizes[0], booleans = sizes[1], numbers = sizes[2], strings = sizes[3],
                 table_size = sizes[4];
  std::size_t at = 12 + names + booleans;
  at += at % 2;  // the numbers start on an even byte
  at += numbers * (*magic == magic_32bit ? 4u : 2u);
  const std::size_t table_at = at + 2 * strings;
  if (table_at + table_size > file.size()) return found;
  found = {file, at, strings, file.substr(table_at, table_size), true};
  return found;
}

// The string capability at `index` as it is, without its padding check: nullopt where the
// entry lacks it (absent or cancelled) or its offset lies outside the table.
std::optional<std::string_view> raw_string(const EntryStrings& entry, std::size_t index) {
  if (!entry.valid || index >= entry.count) return std::nullopt;
  const auto offset = u16(entry.file, entry.offsets_at + 2 * index);
  if (!offset || *offset >= 0x8000 || *offset >= entry.table.size()) return std::nullopt;
  const std::string_view rest = entry.table.substr(*offset);
  return rest.substr(0, rest.find('\0'));
}

// The entry of `term`, read from the first folder that has it; empty where none does.
std::string find_entry(const char* term) {
  if (term == nullptr || !safe_name(term)) return {};
  std::string entry = entry_in(getenv_string("TERMINFO"), term);
  const std::string home = getenv_string("HOME");
  if (entry.empty() && !home.empty()) entry = entry_in(home + "/.terminfo", term);
  std::string dirs = getenv_string("TERMINFO_DIRS");
  // The system's folders come last, after TERMINFO_DIRS.
  dirs += dirs.empty() ? "" : ":";
  dirs += "/etc/terminfo:/lib/terminfo:/usr/share/terminfo";
  std::size_t from = 0;
  while (entry.empty() && from <= dirs.size()) {
    const std::size_t colon = std::min(dirs.find(':', from), dirs.size());
    entry = entry_in(dirs.substr(from, colon - from), term);
    from = colon + 1;
  }
  return entry;
}

// The string capabilities' places for the moves of a row's cells (term.h's order), and the
// only forms taken: the standard ICH and DCH, which the screen sends.
constexpr std::size_t delete_character = 21;  // dch1
constexpr std::size_t insert_character = 52;  // ich1
constexpr std::size_t parm_dch = 105;         // dch
constexpr std::size_t parm_ich = 108;         // ich

bool has_string(const EntryStrings& entry, std::size_t index, std::string_view form) {
  const auto found = raw_string(entry, index);
  return found && *found == form;
}

}  // namespace

KeypadStrings keypad_strings_of_entry(std::string_view file) {
  const EntryStrings entry = entry_strings(file);
  if (!entry.valid) return {};
  const auto string_at = [&](std::size_t index) -> std::string {
    if (index >= entry.count) return {};
    const auto offset = u16(file, entry.offsets_at + 2 * index);
    if (!offset || *offset >= 0x8000) return {};  // absent (-1) or cancelled (-2)
    return plain_sequence(entry.table, *offset).value_or(std::string());
  };
  KeypadStrings keypad{string_at(keypad_xmit), string_at(keypad_local)};
  if (keypad.enter.empty() || keypad.leave.empty()) return {};  // one without the other: neither
  return keypad;
}

KeypadStrings keypad_strings(const char* term) { return keypad_strings_of_entry(find_entry(term)); }

namespace {

// `s` without the keypad's own modes, DECKPAM (ESC =) and DECKPNM (ESC >).
std::string without_keypad_modes(std::string_view s) {
  std::string out;
  while (!s.empty()) {
    if (s.size() >= 2 && s[0] == '\x1b' && (s[1] == '=' || s[1] == '>')) {
      s.remove_prefix(2);
      continue;
    }
    out.push_back(s.front());
    s.remove_prefix(1);
  }
  return out;
}

}  // namespace

KeypadStrings cursor_keys_only(const KeypadStrings& keypad) {
  KeypadStrings only{without_keypad_modes(keypad.enter), without_keypad_modes(keypad.leave)};
  if (only.enter.empty() || only.leave.empty()) return keypad;  // the keypad's modes alone
  return only;
}

bool shifts_cells_of_entry(std::string_view file) {
  const EntryStrings entry = entry_strings(file);
  const bool inserts =
      has_string(entry, parm_ich, "\x1b[%p1%d@") || has_string(entry, insert_character, "\x1b[@");
  const bool deletes =
      has_string(entry, parm_dch, "\x1b[%p1%dP") || has_string(entry, delete_character, "\x1b[P");
  return inserts && deletes;
}

bool shifts_cells(const char* term) { return shifts_cells_of_entry(find_entry(term)); }

}  // namespace easter
