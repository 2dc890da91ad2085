// The reply being typed, as the editor's steps and its screen update share it: the line
// itself and where it stands on the screen.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace easter {

inline constexpr std::size_t max_reply_length = 255;
// Characters read but not yet entered into the line; entered whole or refused whole.
inline constexpr std::size_t type_ahead_size = 16;

// Characters in place, at most `capacity` of them: the reply and the type-ahead group have
// their bounds, so they need no heap. The editing steps are std::string's, and every caller
// keeps within the bound (the editor refuses what would pass it). Only the first `length`
// bytes are ever read, so a new one costs no filling of the rest.
template <std::size_t capacity>
struct BoundedText {
  std::array<char, capacity> bytes;
  std::size_t length = 0;

  std::size_t size() const { return length; }
  bool empty() const { return length == 0; }
  char operator[](std::size_t at) const { return bytes[at]; }
  std::string_view view() const { return {bytes.data(), length}; }
  operator std::string_view() const { return view(); }
  friend bool operator==(const BoundedText& a, std::string_view b) { return a.view() == b; }

  void clear() { length = 0; }
  void push_back(char c) {
    assert(length < capacity);
    bytes[length++] = c;
  }
  void assign(std::size_t count, char c) {
    assert(count <= capacity);
    std::fill_n(bytes.begin(), count, c);
    length = count;
  }
  void assign(std::string_view text) { replace(0, length, text); }
  // Shortens the text to `count` characters.
  void resize(std::size_t count) { length = std::min(count, length); }
  void erase(std::size_t at, std::size_t count) { replace(at, count, {}); }
  void insert(std::size_t at, std::string_view text) { replace(at, 0, text); }
  // The `count` characters from `at` give way to `text` (which is not this text's own).
  void replace(std::size_t at, std::size_t count, std::string_view text) {
    assert(at + count <= length && length - count + text.size() <= capacity);
    char* const data = bytes.data();
    std::memmove(data + at + text.size(), data + at + count, length - at - count);
    std::copy(text.begin(), text.end(), data + at);
    length = length - count + text.size();
  }
};

using ReplyText = BoundedText<max_reply_length>;

// The line being edited; new for every reply.
struct ReplyLine {
  ReplyText text;            // never longer than max_reply_length
  std::size_t cursor = 0;    // the position before which the next character goes
  bool insert_mode = false;  // false: entered characters overwrite
};

// Where the reply stands on the screen. start_row falls below 1 when the reply's first rows
// have scrolled out of the text area.
struct ReplyScreen {
  bool shown = false;  // some stream is the console: the reply is echoed there
  int start_row = 1;   // screen position of text position 0
  int start_column = 1;
};

}  // namespace easter
