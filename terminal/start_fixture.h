// The start's tests' fixture: an 80x25 screen writing into a pipe, a keyboard reading a
// second one, the restore's bytes into a third. For start_test.cpp and start_undo_test.cpp.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/pipe_drain.h"
#include "terminal/start.h"
#include "terminal/tty.h"

namespace easter {

// What the test writes into the keyboard's pipe is what the terminal answered.
struct StartFixture : testing::Test {
  int screen_pipe[2] = {-1, -1};
  int undo_pipe[2] = {-1, -1};
  int key_pipe[2] = {-1, -1};
  Screen screen;
  Keyboard keyboard;
  TerminalFound found;
  void SetUp() override {
    ASSERT_EQ(pipe(screen_pipe), 0);
    ASSERT_EQ(pipe(undo_pipe), 0);
    ASSERT_EQ(pipe(key_pipe), 0);
    for (const int fd : {screen_pipe[0], undo_pipe[0]}) fcntl(fd, F_SETFL, O_NONBLOCK);
    new_start();
  }
  // A new terminal over the same pipes, nothing found and nothing registered yet: for each
  // case of a table.
  void new_start(bool linux_console = false) {
    tty::reset_for_test();
    tty::set_undo_output(undo_pipe[1]);
    found = TerminalFound{};
    found.kind = linux_console ? TerminalKind::linux_console : TerminalKind::xterm_like;
    screen = make_screen(screen_pipe[1], 80, 25, true, linux_console);
    keyboard = make_keyboard(key_pipe[0], 127, true);
  }
  void TearDown() override {
    tty::reset_for_test();
    for (const int* p : {screen_pipe, undo_pipe, key_pipe}) {
      close(p[0]);
      close(p[1]);
    }
  }
  void answer(std::string_view bytes) {
    ASSERT_EQ(write(key_pipe[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  std::string written() {
    screen_flush(screen);
    return drain_pipe(screen_pipe[0]);
  }
  std::string restored() {
    tty::restore();
    return drain_pipe(undo_pipe[0]);
  }
  // The run set up as the start does it, from what was found: the inverses, then the changes.
  std::string begin(std::uint8_t row, std::uint8_t column) {
    register_run_undo(found, screen);
    screen_start(screen, row, column);
    return drain_pipe(screen_pipe[0]);
  }
};

// The variables a terminal or its host sets that tell what it is: none set, for a test of
// its own (the test's own terminal may have set any of them).
struct Environment {
  static constexpr const char* names[] = {"TMUX",
                                          "STY",
                                          "INSIDE_EMACS",
                                          "ZUTTY_VERSION",
                                          "KONSOLE_VERSION",
                                          "ALACRITTY_WINDOW_ID",
                                          "ALACRITTY_SOCKET",
                                          "KITTY_WINDOW_ID"};
  std::vector<std::pair<std::string, std::string>> kept;
  Environment() {
    for (const char* name : names) {
      if (const char* value = std::getenv(name)) kept.emplace_back(name, value);
      unsetenv(name);
    }
  }
  ~Environment() {
    for (const char* name : names) unsetenv(name);
    for (const auto& [name, value] : kept) setenv(name.c_str(), value.c_str(), 1);
  }
};

}  // namespace easter
