// Texts and the string store. Every text of the run is charged to one store of a fixed
// size, what is left of the 64 KB data area after the variables and the stack; a text that
// does not fit raises "Out of string space". The store only keeps the account: the bytes
// themselves live in the text, in a buffer that a text changed in place keeps and reuses.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "runtime/stop.h"

namespace easter {

inline constexpr std::size_t data_area_bytes = 65536;
inline constexpr std::size_t stack_bytes = 2048;
// The runtime's own variables and the dialogue's: a dozen numbers and text descriptors,
// the console and error records, the key queue and the reply line.
inline constexpr std::size_t variable_bytes = 1024;
inline constexpr std::size_t max_text_length = 32767;
// A stored text costs its bytes and a two-byte back pointer to its descriptor.
inline constexpr std::size_t text_overhead = 2;

struct StringStore {
  std::size_t capacity = 0;
  std::size_t used = 0;
};

// The store laid out in the data area; "Out of memory" (7) when the area cannot hold it.
StringStore make_string_store(std::size_t data_area = data_area_bytes,
                              const CallSite& where = CallSite::here());

// A counted string of 8-bit characters, 0 to 32767 long, charged to its store while alive.
class Text {
 public:
  explicit Text(StringStore& store) : store_(&store) {}
  Text(StringStore& store, std::string_view bytes, const CallSite& where = CallSite::here());
  Text(const Text& other);
  Text(Text&& other) noexcept;
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept;
  ~Text();

  // In place, with the accounting of the forms they stand for, and the room of the bytes
  // kept for the next text: assign is `*this = Text(store(), bytes)`, append is
  // `*this = concat(*this, right)` (the new text is charged before the old is given back,
  // and a refused one changes nothing), clear is `*this = Text(store())`.
  Text& assign(std::string_view bytes, const CallSite& where = CallSite::here()) {
    return put_charged(0, bytes, where);
  }
  Text& append(std::string_view right, const CallSite& where = CallSite::here()) {
    return put_charged(size_, right, where);
  }
  void clear() noexcept { release(); }

  std::string_view view() const { return {bytes_.get(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  StringStore& store() const { return *store_; }

  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }

 private:
  void release() noexcept;
  // The bytes replaced by `bytes`, or `bytes` put behind them: the buffer grows as needed.
  void put(std::size_t at, std::string_view bytes);
  // `bytes` put at `at` (0, or the end) as a new text that replaces this one: charged first,
  // then this one given back. Inline for the turn's few bytes into room the buffer has;
  // put_charged_slowly raises the errors, in their order, or grows the buffer.
  Text& put_charged(std::size_t at, std::string_view bytes, const CallSite& where);
  Text& put_charged_slowly(std::size_t at, std::string_view bytes, const CallSite& where);

  StringStore* store_;
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t room_ = 0;  // the size of `bytes_`
};

// What a text of `length` bytes costs the store; an empty text costs nothing.
inline constexpr std::size_t text_cost(std::size_t length) {
  return length == 0 ? 0 : length + text_overhead;
}

inline Text& Text::put_charged(std::size_t at, std::string_view bytes, const CallSite& where) {
  const std::size_t length = at + bytes.size();
  const std::size_t wanted = text_cost(length);
  StringStore& store = *store_;
  if (length > max_text_length || store.used > store.capacity ||
      wanted > store.capacity - store.used || length > room_ || bytes.empty()) {
    return put_charged_slowly(at, bytes, where);
  }
  store.used = store.used + wanted - text_cost(size_);
  std::memmove(bytes_.get() + at, bytes.data(), bytes.size());  // `bytes` may be this text's
  size_ = length;
  return *this;
}

// left followed by right; "Illegal function call" (5) past 32767 characters.
Text concat(const Text& left, std::string_view right, const CallSite& where = CallSite::here());

}  // namespace easter
