// The program's one way to abandon every step up to start_program: a ProgramStop,
// thrown as a C++ exception and caught only by start_program (and, for the string store's
// errors, by read_reply's scan).
#pragma once

#include <cstdint>

namespace easter {

// Run-time error numbers that this program can meet.
namespace error {
inline constexpr std::uint16_t illegal_function_call = 5;
inline constexpr std::uint16_t overflow = 6;
inline constexpr std::uint16_t out_of_memory = 7;
inline constexpr std::uint16_t division_by_zero = 11;
inline constexpr std::uint16_t type_mismatch = 13;
inline constexpr std::uint16_t out_of_string_space = 14;
inline constexpr std::uint16_t device_timeout = 24;
inline constexpr std::uint16_t device_fault = 25;
inline constexpr std::uint16_t out_of_paper = 27;
inline constexpr std::uint16_t device_io_error = 57;
inline constexpr std::uint16_t input_past_end_of_file = 62;
inline constexpr std::uint16_t device_unavailable = 68;
inline constexpr std::uint16_t permission_denied = 70;
inline constexpr std::uint16_t disk_not_ready = 71;
inline constexpr std::uint16_t disk_media_error = 72;
// Conditions without an error number carry their message number.
inline constexpr std::uint16_t break_condition = 0x800D;
inline constexpr std::uint16_t string_space_corrupt = 0x9000;
inline constexpr std::uint16_t requires_dos_2_10 = 0x9800;
inline constexpr std::uint16_t startup_out_of_memory = 0x9802;
}  // namespace error

// The place of a call, taken where the caller stands: used as a default argument,
// `CallSite::here()` names the line that called the function. (std::source_location does the
// same, but not every compiler this program builds with has it.)
struct CallSite {
  const char* file = "";
  unsigned line = 0;
  static constexpr CallSite here(const char* file = __builtin_FILE(),
                                 unsigned line = __builtin_LINE()) noexcept {
    return {file, line};
  }
};

enum class StopKind : std::uint8_t { orderly_end, run_time_error, break_ };

// Where a run-time error happened, shown in the report as SSSS:OOOO. The place is the
// call in the program's code that failed: the segment names the source file, the offset its
// line, so it is the same from run to run and differs from place to place.
struct FailingPlace {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

struct ProgramStop {
  StopKind kind = StopKind::orderly_end;
  std::uint16_t code = 0;  // error number or message number; 0 for the orderly end
  FailingPlace place;
};

FailingPlace place_of(const CallSite& where);

[[noreturn]] void raise_error(std::uint16_t code, const CallSite& where);
[[noreturn]] void raise_orderly_end();
[[noreturn]] void raise_break();

// A failed read or write on a device, as errno tells it, becomes its run-time error number.
std::uint16_t device_error_code(int errno_value);

}  // namespace easter
