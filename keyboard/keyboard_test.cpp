#include "keyboard/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "keyboard/breaks.h"

namespace easter {
namespace {

// A keyboard reading a pipe: what the test writes is what the terminal sent.
struct KeyboardFixture : testing::Test {
  int fds[2] = {-1, -1};
  Keyboard keyboard;
  void SetUp() override {
    take_breaks();
    ASSERT_EQ(pipe(fds), 0);
    keyboard = make_keyboard(fds[0], 127, true);
  }
  void TearDown() override {
    for (const int fd : fds) {
      if (fd >= 0) close(fd);
    }
    take_breaks();
  }
  void send(std::string_view bytes) {
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // What the pipe holds still, read without waiting.
  std::string held() {
    int count = 0;
    if (ioctl(fds[0], FIONREAD, &count) != 0 || count <= 0) return "";
    std::string bytes(static_cast<std::size_t>(count), '\0');
    return read(fds[0], bytes.data(), bytes.size()) == count ? bytes : "";
  }
  void hang_up() {
    close(fds[1]);
    fds[1] = -1;
  }
  // The wait as the console's key devices do it: again after a signal interrupts it.
  KeyRead next_key() {
    while (!keyboard_wait(keyboard)) {
    }
    return keyboard_take(keyboard);
  }
  // SIGWINCH to this process 50 ms from now, taken by `handler` with SA_RESTART, as the
  // program's handlers are; a wait that the signal does not end ends 2 s later, with the
  // key 'x'. The child is reaped by `reap`.
  pid_t resize_soon(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
      usleep(50000);
      kill(parent, SIGWINCH);
      sleep(2);
      (void)!write(fds[1], "x", 1);
      _exit(0);
    }
    return child;
  }
  static void reap(pid_t child) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    signal(SIGWINCH, SIG_DFL);
  }
  bool blocking() const { return (fcntl(fds[0], F_GETFL) & O_NONBLOCK) == 0; }
  std::vector<KeyPress> waiting_keys() {
    std::vector<KeyPress> keys;
    while (keyboard_key_waiting(keyboard) && !keyboard.keys.empty()) keys.push_back(next_key().key);
    return keys;
  }
};

constexpr KeyPress chr(std::uint8_t c) { return {KeyKind::character, c}; }
constexpr KeyPress ext(std::uint8_t c) { return {KeyKind::extended, c}; }

// What the terminal holds past the key taken stays there: the next reader (the shell, once
// the program ends) gets it. The same for what follows the answers' sentinel.
TEST_F(KeyboardFixture, NothingIsReadPastTheKeyTaken) {
  send("\x1b[Als");
  ASSERT_TRUE(keyboard_key_waiting(keyboard));
  EXPECT_EQ(keyboard.keys, (std::deque<KeyPress>{ext(72)}));
  EXPECT_EQ(held(), "ls");

  send("x\x1b[?7;1$y\x1b[5;7R\x1b[5;7Ryz");
  keyboard_await_round(keyboard, 1000);
  EXPECT_EQ(keyboard.round.seen, 2);
  EXPECT_EQ(keyboard.keys, (std::deque<KeyPress>{ext(72), chr('x')}));
  EXPECT_EQ(held(), "yz");
}

TEST_F(KeyboardFixture, KeysInTheOrderTyped) {
  EXPECT_FALSE(keyboard_key_waiting(keyboard));
  send("ab\x1b[A\r");
  EXPECT_EQ(waiting_keys(), (std::vector<KeyPress>{chr('a'), chr('b'), ext(72), chr(13)}));
}

// key_waiting never waits out the Esc timeout; a wait for a key does.
TEST_F(KeyboardFixture, LoneEscapeWaitsOnlyForAReader) {
  send("\x1b");
  EXPECT_FALSE(keyboard_key_waiting(keyboard));
  const KeyRead read = next_key();
  EXPECT_EQ(read.status, KeyStatus::key);
  EXPECT_EQ(read.key, chr(27));
}

constexpr CursorReport at(std::uint8_t row, std::uint8_t column) { return {row, column}; }

// The round's two reports, the keys typed before and among them kept in order. While the
// reports are owed, CSI 1;2R is one of them; the start tells from the two whether it was a
// key after all, and puts it back where it came.
TEST_F(KeyboardFixture, RoundReportsAmidTypedKeys) {
  send("abc\x1bOP\x1b[1;2Rx\x1b[24;1R");
  keyboard_await_round(keyboard, 1000);
  ASSERT_EQ(keyboard.round.seen, 2);
  EXPECT_EQ(keyboard.round.first, at(1, 2));
  EXPECT_EQ(keyboard.round.last, at(24, 1));
  keyboard_release_first_report(keyboard);
  EXPECT_EQ(waiting_keys(),
            (std::vector<KeyPress>{chr('a'), chr('b'), chr('c'), ext(59), ext(86), chr('x')}));
}

// Typed ahead while the shell had the terminal, Enter arrived as LF (ICRNL): before the
// answers it is Enter; after them, typed in raw mode, an LF is Ctrl-Enter as ever.
TEST_F(KeyboardFixture, LineFeedTypedAheadIsEnter) {
  send("1995\n\x1b[24;1R\x1b[24;1R\n");
  keyboard_await_round(keyboard, 1000);
  send("\n");
  EXPECT_EQ(waiting_keys(), (std::vector<KeyPress>{chr('1'), chr('9'), chr('9'), chr('5'), chr(13),
                                                   chr(10), chr(10)}));
}

// A report once none is owed, even in the same read, is a key: here Shift-F3.
TEST_F(KeyboardFixture, ReportOnceNoneIsOwedIsAKey) {
  send("\x1b[5;7R\x1b[5;7R\x1b[1;2R");
  keyboard_await_round(keyboard, 1000);
  EXPECT_EQ(keyboard.round.last, at(5, 7));
  EXPECT_EQ(waiting_keys(), std::vector<KeyPress>{ext(86)});
}

// A parameter 0 or left out means 1; a terminal that counts from 0 (dvtm) gets one added.
TEST_F(KeyboardFixture, ReportParameters) {
  send("\x1b[0;0R\x1b[;4R");
  keyboard_await_round(keyboard, 1000);
  EXPECT_EQ(keyboard.round.first, at(1, 1));
  EXPECT_EQ(keyboard.round.last, at(1, 4));
  keyboard.zero_based_reports = true;
  send("\x1b[0;0R\x1b[24;79R");
  keyboard_await_round(keyboard, 1000);
  EXPECT_EQ(keyboard.round.first, at(1, 1));
  EXPECT_EQ(keyboard.round.last, at(25, 80));
}

constexpr ModeFound set = ModeFound::set, reset = ModeFound::reset, unknown = ModeFound::unknown;

// The answers in the round are noted ("not recognized" too), never queued; the keys typed
// among them stay, in order. An answer after the round answers nothing asked, and is no
// key either.
TEST_F(KeyboardFixture, ModeAnswersAmidTypedKeys) {
  send(
      "a\x1b[3;9R\x1b[?7;2$yb\x1bP1$r4 q\x1b\\\x1bP1$r3;20r\x1b\\\x1b[?1036;1$y\x1b[?25;0$yc"
      "\x1b[3;9R\x1b[?7;1$yd");
  keyboard_await_round(keyboard, 1000);
  EXPECT_EQ(keyboard.round.last, at(3, 9));
  ModesFound expected{reset, ModeFound::not_recognized, set, 4};
  expected.region_top = 3;
  expected.region_bottom = 20;
  EXPECT_EQ(keyboard.modes, expected);
  EXPECT_EQ(waiting_keys(), (std::vector<KeyPress>{chr('a'), chr('b'), chr('c'), chr('d')}));
}

// Each wait notes its answers over what was noted before: a terminal that answers only
// the reports leaves every mode as it was.
TEST_F(KeyboardFixture, AnswersNotedOverTheEarlierOnes) {
  send("\x1b[1;1R\x1b[?25;2$y\x1bP1$r2 q\x1b\\\x1b[1;1R");
  keyboard_await_round(keyboard, 1000);
  EXPECT_EQ(keyboard.modes, (ModesFound{unknown, reset, unknown, 2}));
  send("\x1b[1;1R\x1b[?7;1$y\x1b[1;1R");
  keyboard_await_round(keyboard, 1000);
  EXPECT_EQ(keyboard.modes, (ModesFound{set, reset, unknown, 2}));
}

TEST_F(KeyboardFixture, NoCursorReportBeforeTheDeadline) {
  send("q");
  keyboard_await_round(keyboard, 100);
  EXPECT_EQ(keyboard.round.seen, 0);
  EXPECT_EQ(waiting_keys(), std::vector<KeyPress>{chr('q')});
}

// Outside a report request CSI 1;2R is Shift-F3, and a report of another row is dropped.
TEST_F(KeyboardFixture, UnaskedReportsAreKeysOrNothing) {
  send("\x1b[1;2R\x1b[7;9R\x1b[0nz");
  EXPECT_EQ(waiting_keys(), (std::vector<KeyPress>{ext(86), chr('z')}));
}

// Every answer the start asks for, late (a slow link: the wait ended at its deadline), amid
// a reply typed: dropped, the reply's keys as typed. While the reports are owed, CSI 1;2R
// (Shift-F3's bytes) is one of them; once both came, it is Shift-F3 again.
TEST_F(KeyboardFixture, LateAnswersAreNeverTyped) {
  keyboard_await_round(keyboard, 1);
  ASSERT_EQ(keyboard.reports_owed, 2);
  send(
      "1\x1b[1;2R9\x1b[0n\x1b[?1036;2$y8\x1bP1$r2 q\x1b\\\x1bP0$r\x1b\\1\x1b[10;1R"
      "\x1b[?0u\x1b[>4;2m\x1b[>4m\x1bP>|XTerm(379)\x1b\\\x1b]lterm\x1b\\\x1b[4;2$y"
      "\x1bP1+r" +
      std::string(1000, '6') + "\x1b\\\r\x1b[1;2R");
  EXPECT_EQ(waiting_keys(),
            (std::vector<KeyPress>{chr('1'), chr('9'), chr('8'), chr('1'), chr(13), ext(86)}));
  EXPECT_EQ(keyboard.modes, ModesFound{});
}

// The answers about the keyboard protocols in the round are noted as the modes found.
TEST_F(KeyboardFixture, KeyboardProtocolAnswersNoted) {
  send("a\x1b[1;1R\x1b[?1u\x1b[>4;2m\x1bP>|foot(1.13.1)\x1b\\b\x1b[1;1R");
  keyboard_await_round(keyboard, 1000);
  EXPECT_TRUE(keyboard.modes.kitty_keyboard_seen);
  EXPECT_EQ(keyboard.modes.kitty_keyboard_flags, 1);
  EXPECT_TRUE(keyboard.modes.modify_other_keys_seen);
  EXPECT_EQ(keyboard.modes.modify_other_keys, 2);
  EXPECT_EQ(text_of(keyboard.modes.version), "foot(1.13.1)");
  EXPECT_EQ(waiting_keys(), (std::vector<KeyPress>{chr('a'), chr('b')}));
}

// Bytes written `ms` from now, by a child reaped by `reap`.
pid_t send_later(int fd, int ms, std::string bytes) {
  const pid_t child = fork();
  if (child == 0) {
    usleep(static_cast<useconds_t>(ms) * 1000);
    (void)!write(fd, bytes.data(), bytes.size());
    _exit(0);
  }
  return child;
}

void reap_child(pid_t child) { waitpid(child, nullptr, 0); }

// An answer cut after its ESC, the rest 400 ms later: an answer still, in the wait and
// after it, and never the Esc key with keys after it.
TEST_F(KeyboardFixture, AnAnswerCutAfterItsEscapeIsAnAnswer) {
  send("\x1b");
  pid_t child = send_later(fds[1], 400, "[5;1R\x1b[5;1R");
  keyboard_await_round(keyboard, 1000);
  reap_child(child);
  EXPECT_EQ(keyboard.round.seen, 2);
  EXPECT_EQ(keyboard.round.first, at(5, 1));
  EXPECT_TRUE(keyboard.keys.empty());
  // After the wait: the reports owed come late, cut the same way, amid typing.
  keyboard_await_round(keyboard, 1);
  send("7\x1b");
  child = send_later(fds[1], 400, "[1;2R\x1b");
  const pid_t second = send_later(fds[1], 800, "P1$r2 q\x1b\\8\x1b[1;2R\x1b[1;2R");
  EXPECT_EQ(waiting_keys(), std::vector<KeyPress>{chr('7')});
  EXPECT_EQ(next_key().key, chr('8'));
  // The second report owed, then Shift-F3 typed: no report is owed any more.
  EXPECT_EQ(next_key().key, ext(86));
  reap_child(child);
  reap_child(second);
}

// An Esc typed while the answers are awaited is the Esc key once the byte after it comes
// later than an answer's would (or the wait's time is up): it does not swallow the key
// after it, as Alt with it.
TEST_F(KeyboardFixture, AnEscapeTypedDuringTheWaitIsEsc) {
  send("\x1b");
  const pid_t child = send_later(fds[1], 300, "1995\r");
  keyboard_await_round(keyboard, 100);  // a terminal that never answers
  std::vector<KeyPress> keys;
  while (keys.size() < 6) keys.push_back(next_key().key);
  reap_child(child);
  EXPECT_EQ(keys,
            (std::vector<KeyPress>{chr(27), chr('1'), chr('9'), chr('9'), chr('5'), chr(13)}));
}

// Typed after a held Esc, `[` and `P` that make no answer are the Esc key and the keys.
TEST_F(KeyboardFixture, AHeldEscapeThenKeysThatMakeNoAnswer) {
  keyboard_await_round(keyboard, 1);
  send("\x1b");
  const pid_t child = send_later(fds[1], 200, "[a");
  std::vector<KeyPress> keys;
  while (keys.size() < 3) keys.push_back(next_key().key);
  reap_child(child);
  EXPECT_EQ(keys, (std::vector<KeyPress>{chr(27), chr('['), chr('a')}));
}

TEST_F(KeyboardFixture, HangUpIsTheEndOfInput) {
  send("k");
  hang_up();
  EXPECT_TRUE(keyboard_key_waiting(keyboard));
  EXPECT_EQ(next_key().key, chr('k'));
  EXPECT_EQ(next_key().status, KeyStatus::end_of_input);
}

// The interrupt signal's handler posts a break: the wait ends with Ctrl-Break.
TEST_F(KeyboardFixture, APostedBreakIsCtrlBreak) {
  post_break();
  const KeyRead read = next_key();
  EXPECT_EQ(read.key.kind, KeyKind::break_key);
  EXPECT_EQ(take_breaks(), 0);  // taken with the key
}

// A resize (or a continue) interrupts the wait, so that its work is done before the wait
// goes on; the key typed afterwards still comes.
volatile sig_atomic_t resized = 0;
void note_resize(int) { resized = 1; }

TEST_F(KeyboardFixture, SignalInterruptsTheWaitForItsWork) {
  resized = 0;
  const pid_t child = resize_soon(note_resize);  // the wait is interrupted all the same
  ASSERT_GE(child, 0);
  EXPECT_FALSE(keyboard_wait(keyboard));
  EXPECT_EQ(resized, 1);
  reap(child);
  send("r");
  EXPECT_EQ(next_key().key, chr('r'));
}

// A handler that posts a wake-up ends the wait, and the next wait takes the key; the
// terminal's description is left blocking, as it was.
void post_resize(int) { post_wakeup(); }

TEST_F(KeyboardFixture, ASignalEndsTheRead) {
  const pid_t child = resize_soon(post_resize);
  ASSERT_GE(child, 0);
  EXPECT_FALSE(keyboard_wait(keyboard));  // not ended by the child's 'x'
  reap(child);
  EXPECT_TRUE(keyboard.keys.empty());
  send("r");
  EXPECT_EQ(next_key().key, chr('r'));
  EXPECT_TRUE(blocking());
}

// A break posted just before the wait (its signal came between the look at the breaks and
// the wait) ends it as one during it does.
TEST_F(KeyboardFixture, ABreakPostedBeforeTheReadEndsIt) {
  post_break();
  EXPECT_EQ(next_key().key.kind, KeyKind::break_key);
  send("k");
  EXPECT_EQ(next_key().key, chr('k'));
  EXPECT_TRUE(blocking());
}

TEST_F(KeyboardFixture, ACharacterCp437LacksIsNotQueued) {
  send(
      "\xe2\x82\xac"
      "a");
  EXPECT_EQ(waiting_keys(), std::vector<KeyPress>{chr('a')});
}

TEST_F(KeyboardFixture, DiscardForgetsEverythingTyped) {
  send("xyz\x1b[1;");
  keyboard_discard(keyboard);
  EXPECT_FALSE(keyboard_key_waiting(keyboard));
  send("w");
  EXPECT_EQ(waiting_keys(), std::vector<KeyPress>{chr('w')});
}

}  // namespace
}  // namespace easter
