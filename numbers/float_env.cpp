// The program's floating-point environment. The program's own arithmetic is checked by a
// test after the operations (float_check reads the flags the operations have recorded), not
// by a trap: the conditions that the environment leaves unmasked are recorded like the
// masked ones and become run-time errors at the next check. The conversions in this folder
// are integer-only and never touch these flags.
#include <cfenv>

#include "numbers/numbers.h"
#include "runtime/stop.h"

namespace easter {

void float_reset() {
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);
}

// Invalid operation first, then division by zero, then overflow: the order in which the
// x87 reports conditions that arise together. Underflow and inexact results pass.
void float_check(const CallSite& where) {
  const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  if (raised == 0) return;
  std::feclearexcept(FE_ALL_EXCEPT);
  if ((raised & FE_INVALID) != 0) raise_error(error::overflow, where);
  if ((raised & FE_DIVBYZERO) != 0) raise_error(error::division_by_zero, where);
  raise_error(error::overflow, where);
}

}  // namespace easter
