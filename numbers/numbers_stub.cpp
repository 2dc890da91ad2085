// Stand-in until the conversions land: plain decimal years only.
#include <cstdlib>
#include <string>

#include "numbers/numbers.h"

namespace easter {

double number_value(std::string_view text, const CallSite&) {
  // The copy supplies the terminating zero that strtod needs and a string_view may lack; text that
  // starts with no number gives 0.
  return std::strtod(std::string(text).c_str(), nullptr);
}
float narrow_to_single(double value, const CallSite&) {
  return static_cast<float>(value);
}
NumberText number_text(float value) {
  NumberText out;
  // The cast cuts the fraction toward zero, so 1582.9f becomes " 1582".
  const std::string s = " " + std::to_string(static_cast<long>(value));
  for (char c : s) out.bytes[out.length++] = c;
  return out;
}
void float_reset() {}
void float_check(const CallSite&) {}

}  // namespace easter
