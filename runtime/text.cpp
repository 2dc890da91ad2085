/*
 * Keeps each text's bytes in its own buffer and its cost in the shared StringStore. Growth is
 * charged before bytes are written, and release gives the cost back, so size_ must match what was
 * charged whenever release runs. Copies charge again; moves carry the charge along with the
 * buffer.
 */
#include "runtime/text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "runtime/stop.h"

namespace easter {

namespace {

// An account that holds more than the store can is bookkeeping gone wrong: no input leads
// there, but the store checks it each time it hands out room.
void charge(StringStore& store, std::size_t length, const CallSite& where) {
  // Must come first: with used above capacity, the unsigned subtraction below would wrap to a huge
  // amount of free room.
  if (store.used > store.capacity) raise_error(error::string_space_corrupt, where);
  const std::size_t wanted = text_cost(length);
  if (wanted > store.capacity - store.used) raise_error(error::out_of_string_space, where);
  store.used += wanted;
}

}  // namespace

StringStore make_string_store(std::size_t data_area, const CallSite& where) {
  // Guards the subtraction below against wrapping; an area of exactly 3072 bytes passes and gives
  // a store of capacity 0.
  if (data_area < variable_bytes + stack_bytes) raise_error(error::out_of_memory, where);
  return StringStore{data_area - variable_bytes - stack_bytes, 0};
}

Text::Text(StringStore& store, std::string_view bytes, const CallSite& where) : store_(&store) {
  if (bytes.size() > max_text_length) raise_error(error::illegal_function_call, where);
  charge(store, bytes.size(), where);
  put(0, bytes);
}

Text::Text(const Text& other) : store_(other.store_) {
  charge(*store_, other.size(), CallSite::here());
  put(0, other.view());
}

// The account is untouched: the source is left with size 0, so its destructor refunds nothing.
Text::Text(Text&& other) noexcept
    : store_(other.store_),
      bytes_(std::move(other.bytes_)),
      size_(std::exchange(other.size_, 0)),
      room_(std::exchange(other.room_, 0)) {}

Text& Text::operator=(const Text& other) {
  if (this == &other) return *this;
  // Charged while the old text still counts, so a refusal leaves this text intact; release must
  // then precede the change of store_, since it refunds the old store.
  charge(*other.store_, other.size(), CallSite::here());
  release();
  store_ = other.store_;
  put(0, other.view());
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this == &other) return *this;
  release();
  store_ = other.store_;
  bytes_ = std::move(other.bytes_);
  size_ = std::exchange(other.size_, 0);
  room_ = std::exchange(other.room_, 0);
  return *this;
}

Text::~Text() { release(); }

// Keeps bytes_ and room_, so the next text can reuse the buffer.
void Text::release() noexcept {
  store_->used -= text_cost(size_);
  size_ = 0;
}

void Text::put(std::size_t at, std::string_view bytes) {
  const std::size_t length = at + bytes.size();
  if (length > room_) {
    // A new buffer, at least twice the old: the bytes kept and the new ones (which may be
    // this text's own) copied over before the old buffer goes.
    const std::size_t room = std::max({length, 2 * room_, std::size_t{16}});
    auto grown = std::make_unique_for_overwrite<char[]>(room);
    if (at > 0) std::memcpy(grown.get(), bytes_.get(), at);
    std::memcpy(grown.get() + at, bytes.data(), bytes.size());
    bytes_ = std::move(grown);
    room_ = room;
  } else if (!bytes.empty()) {
    // The ranges may overlap when a text is assigned part of itself, hence memmove.
    std::memmove(bytes_.get() + at, bytes.data(), bytes.size());
  }
  size_ = length;
}

Text& Text::put_charged_slowly(std::size_t at, std::string_view bytes, const CallSite& where) {
  const std::size_t length = at + bytes.size();
  if (length > max_text_length) raise_error(error::illegal_function_call, where);
  charge(*store_, length, where);
  // Refunds the old size, so it must run before put changes size_. Appending 4 bytes to 7 charges
  // 13, then returns 9.
  store_->used -= text_cost(size_);
  put(at, bytes);
  return *this;
}

Text concat(const Text& left, std::string_view right, const CallSite& where) {
  if (left.size() + right.size() > max_text_length) {
    raise_error(error::illegal_function_call, where);
  }
  std::string joined;
  joined.reserve(left.size() + right.size());
  joined.append(left.view()).append(right);
  // The result is charged while left still is, so both must fit in the store.
  return Text(left.store(), joined, where);
}

}  // namespace easter
