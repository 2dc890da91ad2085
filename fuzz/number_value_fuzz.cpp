// number_value on arbitrary bytes: no crash, no undefined behaviour, and the same result —
// the same double to the bit, or the same error — as the slow exact model built on big
// integers, so the rounding is checked far beyond the tables.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "numbers/numbers.h"
#include "numbers/reference_value.h"
#include "runtime/stop.h"

namespace {

easter::reference::Result library_result(std::string_view text) {
  using easter::reference::Outcome;
  try {
    return {Outcome::value, std::bit_cast<std::uint64_t>(easter::number_value(text))};
  } catch (const easter::ProgramStop& stop) {
    if (stop.code == easter::error::overflow) return {Outcome::overflow, 0};
    if (stop.code == easter::error::type_mismatch) return {Outcome::type_mismatch, 0};
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!(library_result(text) == easter::reference::number_value(text))) std::abort();
  return 0;
}
