#include "frame/program.h"

#include <gtest/gtest.h>

#include "console/memory_console.h"

namespace easter {
namespace {

TEST(ErrorReport, HasTheRunTimeErrorFormByteForByte) {
  EXPECT_EQ(error_report(error::overflow, {0x1A2B, 0x00C3}),
            "\r\nOverflow in module EASTER   at address 1A2B:00C3\r\n");
  EXPECT_EQ(error_report(error::string_space_corrupt, {0, 7}),
            "\r\nString space corrupt in module EASTER   at address 0000:0007\r\n");
}

// Every report the program can write, in the words the manual gives. The break's "*Break*"
// and the key prompt are checked where they are written (BreakProgram, ReportError below),
// "Redo from start" with the reply (console/input_test.cpp), the place of a failing call
// in runtime/stop_test.cpp.
TEST(ErrorReport, NamesEachErrorInItsOwnWords) {
  struct Case {
    std::uint16_t code;
    std::string_view report;
  };
  const Case cases[] = {
      {5, "\r\nIllegal function call in module EASTER   at address 00A7:0001\r\n"},
      {6, "\r\nOverflow in module EASTER   at address 00A7:0001\r\n"},
      {7, "\r\nOut of memory in module EASTER   at address 00A7:0001\r\n"},
      {11, "\r\nDivision by zero in module EASTER   at address 00A7:0001\r\n"},
      {13, "\r\nType mismatch in module EASTER   at address 00A7:0001\r\n"},
      {14, "\r\nOut of string space in module EASTER   at address 00A7:0001\r\n"},
      {24, "\r\nDevice timeout in module EASTER   at address 00A7:0001\r\n"},
      {25, "\r\nDevice fault in module EASTER   at address 00A7:0001\r\n"},
      {27, "\r\nOut of paper in module EASTER   at address 00A7:0001\r\n"},
      {57, "\r\nDevice I/O error in module EASTER   at address 00A7:0001\r\n"},
      {62, "\r\nInput past end of file in module EASTER   at address 00A7:0001\r\n"},
      {68, "\r\nDevice unavailable in module EASTER   at address 00A7:0001\r\n"},
      {70, "\r\nPermission denied in module EASTER   at address 00A7:0001\r\n"},
      {71, "\r\nDisk not ready in module EASTER   at address 00A7:0001\r\n"},
      {72, "\r\nDisk-media error in module EASTER   at address 00A7:0001\r\n"},
      // Conditions without an error number, by their message number.
      {0x9000, "\r\nString space corrupt in module EASTER   at address 00A7:0001\r\n"},
      {0x9800, "\r\nRequires DOS 2.10 or later in module EASTER   at address 00A7:0001\r\n"},
      {0x9802, "\r\nOut of memory in module EASTER   at address 00A7:0001\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(error_report(c.code, {0x00A7, 0x0001}), c.report);
  }
}

TEST(DeviceErrors, MapToTheirRunTimeErrors) {
  struct Case {
    int errno_value;
    std::uint16_t code;
  };
  const Case cases[] = {{EIO, 57},   {EISDIR, 57}, {EINVAL, 57}, {EACCES, 70},
                        {EPERM, 70}, {ENXIO, 68},  {ENODEV, 68}, {ENOSPC, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errno_value);
    EXPECT_EQ(device_error_code(c.errno_value), c.code);
  }
}

TEST(No87, ShowsItsValueWithoutLeadingBlanks) {
  EXPECT_EQ(no87_message(nullptr), "");
  EXPECT_EQ(no87_message(""), "");
  EXPECT_EQ(no87_message("   "), "");
  EXPECT_EQ(no87_message("  no coprocessor "), "no coprocessor \r\n");
}

TEST(ExitCodes, TellTheEndsApart) {
  EXPECT_EQ(exit_code_of({StopKind::orderly_end, 0, {}}), 0);
  EXPECT_EQ(exit_code_of({StopKind::run_time_error, error::overflow, {}}), 6);
  EXPECT_EQ(exit_code_of({StopKind::run_time_error, error::input_past_end_of_file, {}}), 62);
  EXPECT_EQ(exit_code_of({StopKind::run_time_error, error::string_space_corrupt, {}}), 1);
  EXPECT_EQ(exit_code_of({StopKind::break_, error::break_condition, {}}), 130);
}

TEST(ReportError, OnTheConsoleIsFollowedByTheKeyPromptAndOneKey) {
  MemoryConsole memory;
  ConsoleState console = memory_console(memory, true, true);
  console.row = 13;         // the reply's row 12 was ended by read_reply
  push_text(memory, "xy");  // typed before the prompt: discarded
  ErrorState errors;
  const int code = report_error(console, errors, {StopKind::run_time_error, 6, {0x12, 0x34}});
  EXPECT_EQ(code, 6);
  EXPECT_EQ(errors.error_code, 6);
  EXPECT_EQ(row_text(memory, 13), "");
  EXPECT_EQ(row_text(memory, 14), "Overflow in module EASTER   at address 0012:0034");
  EXPECT_EQ(row_text(memory, 15), "");
  EXPECT_EQ(row_text(memory, 16), "Hit any key to return to system");
  EXPECT_EQ(console.row, 17);
  EXPECT_EQ(console.column, 1);
}

// At the bottom of the text area the report's line ends are the platform's: the first one
// reaches the last row, and from there each scrolls the whole screen, so that the key prompt
// stands on the last row and its line end leaves the cursor there.
TEST(ReportError, AtTheBottomTheLineEndsReachTheLastRow) {
  MemoryConsole memory;
  ConsoleState console = memory_console(memory, true, true);
  memory.rows[22].replace(0, 4, "1E39");  // the reply's row, ended by read_reply
  console.row = 24;
  push_text(memory, "x");
  ErrorState errors;
  report_error(console, errors, {StopKind::run_time_error, 6, {0x12, 0x34}});
  EXPECT_EQ(row_text(memory, 20), "1E39");
  EXPECT_EQ(row_text(memory, 21), "");
  EXPECT_EQ(row_text(memory, 22), "Overflow in module EASTER   at address 0012:0034");
  EXPECT_EQ(row_text(memory, 23), "");
  EXPECT_EQ(row_text(memory, 24), "Hit any key to return to system");
  EXPECT_EQ(row_text(memory, 25), "");
  EXPECT_EQ(memory.scrolls, 0u);
  EXPECT_EQ(memory.screen_scrolls, 3u);
  EXPECT_EQ(cursor_row(console), 25);
  EXPECT_EQ(console.column, 1);
}

TEST(ReportError, RedirectedWritesTheReportAndAwaitsNothing) {
  MemoryConsole memory;
  ConsoleState console = memory_console(memory, false, false);
  push_text(memory, "n");
  ErrorState errors;
  report_error(console, errors, {StopKind::run_time_error, 13, {0xABCD, 0x0102}});
  EXPECT_EQ(memory.out, "\r\nType mismatch in module EASTER   at address ABCD:0102\r\n");
  EXPECT_EQ(memory.keys.size(), 1u) << "no key is taken";
}

TEST(BreakProgram, WritesBreakBehindTheTypedTextThenTheKeyPrompt) {
  MemoryConsole memory;
  ConsoleState console = memory_console(memory, true, true);
  for (const char c : std::string_view("What year do you want? 19")) {
    write_char(console, static_cast<std::uint8_t>(c));
  }
  push_text(memory, "5");
  ErrorState errors;
  EXPECT_EQ(break_program(console, errors), 130);
  EXPECT_EQ(errors.error_code, error::break_condition);
  EXPECT_EQ(row_text(memory, 1), "What year do you want? 19*Break*");
  EXPECT_EQ(row_text(memory, 2), "Hit any key to return to system");
}

}  // namespace
}  // namespace easter
