// The terminal's own moves of a row's cells (ICH and DCH), where it has them.
#pragma once

#include <cstdint>

#include "screen/screen.h"

namespace easter::screen_internal {

// Where the row is to show its cells moved sideways, the terminal moves them first; the
// cells that still differ are left to be sent.
void shift_row(Screen& screen, std::uint8_t row);

}  // namespace easter::screen_internal
