/*
 * Turns a message or error number into its text by a linear search of one constant table. Run-time
 * error numbers below 256 are stored offset by run_time_error_base, while console fragments and
 * the larger error codes are stored under their own number. error_message applies that mapping and
 * then uses catalogue_text, so a miss gives an empty view through either function.
 */
#include "runtime/messages.h"

#include <array>

#include "runtime/stop.h"

namespace easter {

namespace {

struct Entry {
  std::uint16_t number;
  // Points at a string literal, so views handed out by the lookups stay valid for the whole run.
  std::string_view text;
};

// Adding two 16-bit values yields int, so the cast brings the key back to the width of
// Entry::number: overflow, 6, becomes 0x1006.
constexpr auto run_time = [](std::uint16_t n) {
  return static_cast<std::uint16_t>(message::run_time_error_base + n);
};

constexpr std::array catalogue{
    Entry{run_time(error::illegal_function_call), "Illegal function call"},
    Entry{run_time(error::overflow), "Overflow"},
    Entry{run_time(error::out_of_memory), "Out of memory"},
    Entry{run_time(error::division_by_zero), "Division by zero"},
    Entry{run_time(error::type_mismatch), "Type mismatch"},
    Entry{run_time(error::out_of_string_space), "Out of string space"},
    Entry{run_time(error::device_timeout), "Device timeout"},
    Entry{run_time(error::device_fault), "Device fault"},
    Entry{run_time(error::out_of_paper), "Out of paper"},
    Entry{run_time(error::device_io_error), "Device I/O error"},
    Entry{run_time(error::input_past_end_of_file), "Input past end of file"},
    Entry{run_time(error::device_unavailable), "Device unavailable"},
    Entry{run_time(error::permission_denied), "Permission denied"},
    Entry{run_time(error::disk_not_ready), "Disk not ready"},
    Entry{run_time(error::disk_media_error), "Disk-media error"},
    Entry{message::redo_from_start, "Redo from start"},
    Entry{message::hit_any_key, "Hit any key to return to system"},
    Entry{message::in, " in "},
    Entry{message::module, "module "},
    Entry{message::at_address, " at address "},
    Entry{message::break_report, "*Break*"},
    Entry{error::string_space_corrupt, "String space corrupt"},
    Entry{error::requires_dos_2_10, "Requires DOS 2.10 or later"},
    Entry{error::startup_out_of_memory, "Out of memory"},
};

}  // namespace

std::string_view catalogue_text(std::uint16_t number) {
  for (const Entry& entry : catalogue) {
    if (entry.number == number) return entry.text;
  }
  return {};
}

std::string_view error_message(std::uint16_t error_code) {
  // 57 is looked up as 0x1039, while 0x9000 is looked up unchanged.
  return catalogue_text(error_code < 256 ? run_time(error_code) : error_code);
}

}  // namespace easter
