// The out-of-line part of the scan: the exponent, which few texts have.
#include "numbers/number_scan.h"

#include <algorithm>

namespace easter::scan_detail {

ExponentScan scan_exponent(const char* at, const char* end) noexcept {
  constexpr std::int32_t exponent_limit = 32767;
  for (++at; at != end && is_inner_blank(class_of(*at));) ++at;
  bool negative = false;
  if (at != end && class_of(*at) == sign) {
    negative = *at == '-';
    ++at;
  }
  std::int32_t value = 0;
  for (; at != end; ++at) {
    const std::uint8_t c = class_of(*at);
    if (c < 10) {
      value = std::min(value * 10 + c, exponent_limit);
    } else if (!is_inner_blank(c)) {
      break;
    }
  }
  return {at, negative ? -value : value};
}

}  // namespace easter::scan_detail
