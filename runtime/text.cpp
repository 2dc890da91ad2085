#include "runtime/text.h"

#include <utility>

#include "runtime/stop.h"

namespace easter {

namespace {

std::size_t cost(std::size_t length) { return length == 0 ? 0 : length + text_overhead; }

// An account that holds more than the store can is bookkeeping gone wrong: no input leads
// there, but the store checks it each time it hands out room.
void charge(StringStore& store, std::size_t length, const CallSite& where) {
  if (store.used > store.capacity) raise_error(error::string_space_corrupt, where);
  const std::size_t wanted = cost(length);
  if (wanted > store.capacity - store.used) raise_error(error::out_of_string_space, where);
  store.used += wanted;
}

}  // namespace

StringStore make_string_store(std::size_t data_area, const CallSite& where) {
  if (data_area < variable_bytes + stack_bytes) raise_error(error::out_of_memory, where);
  return StringStore{data_area - variable_bytes - stack_bytes, 0};
}

Text::Text(StringStore& store, std::string_view bytes, const CallSite& where) : store_(&store) {
  if (bytes.size() > max_text_length) raise_error(error::illegal_function_call, where);
  charge(store, bytes.size(), where);
  bytes_.assign(bytes);
}

Text::Text(const Text& other) : store_(other.store_) {
  charge(*store_, other.size(), CallSite::here());
  bytes_ = other.bytes_;
}

Text::Text(Text&& other) noexcept
    : store_(other.store_), bytes_(std::exchange(other.bytes_, std::string())) {}

Text& Text::operator=(const Text& other) {
  if (this == &other) return *this;
  charge(*other.store_, other.size(), CallSite::here());
  release();
  store_ = other.store_;
  bytes_ = other.bytes_;
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this == &other) return *this;
  release();
  store_ = other.store_;
  bytes_ = std::exchange(other.bytes_, std::string());
  return *this;
}

Text::~Text() { release(); }

void Text::release() noexcept {
  store_->used -= cost(bytes_.size());
  bytes_.clear();
}

Text concat(const Text& left, std::string_view right, const CallSite& where) {
  if (left.size() + right.size() > max_text_length) {
    raise_error(error::illegal_function_call, where);
  }
  std::string joined;
  joined.reserve(left.size() + right.size());
  joined.append(left.view()).append(right);
  return Text(left.store(), joined, where);
}

}  // namespace easter
