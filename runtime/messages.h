// The message catalogue: every text of the reports and of the console, by number.
#pragma once

#include <cstdint>
#include <string_view>

namespace easter {

namespace message {
inline constexpr std::uint16_t run_time_error_base = 0x1000;  // + error number
inline constexpr std::uint16_t redo_from_start = 0x8000;
inline constexpr std::uint16_t hit_any_key = 0x8007;
inline constexpr std::uint16_t in = 0x8008;
inline constexpr std::uint16_t module = 0x800B;
inline constexpr std::uint16_t at_address = 0x800C;
inline constexpr std::uint16_t break_report = 0x800D;
}  // namespace message

// The text of catalogue entry `number`; empty for a number the catalogue does not hold.
std::string_view catalogue_text(std::uint16_t number);

// The message of an error code: entry 0x1000 + code below 256, else the entry itself.
std::string_view error_message(std::uint16_t error_code);

}  // namespace easter
