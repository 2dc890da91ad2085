// Standard output gathered and handed over at once, on a pipe read back here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runtime/pipe_drain.h"
#include "terminal/streams.h"

namespace easter {
namespace {

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read_end = fds[0];
    write_end = fds[1];
    fcntl(read_end, F_SETFL, O_NONBLOCK);
    fcntl(write_end, F_SETPIPE_SZ, 1 << 20);  // room for a whole flush
  }
  ~Pipe() {
    close(read_end);
    close(write_end);
  }
  // What the pipe holds now: "" when nothing was written.
  std::string drain() const { return drain_pipe(read_end); }
};

// Gathered bytes go at the flush, in order, all of them, and only once; the buffer grows
// past its first 4 KB without losing what it held.
TEST(OutputStream, HandsOverWhatWasGatheredAtTheFlush) {
  struct Case {
    std::string_view name;
    std::vector<std::string> appends;
  };
  std::string counting;
  for (int i = 0; i < 3000; ++i) counting += std::to_string(i % 10);
  // Every length a short copy takes, and past it, each from its own place in the text.
  std::vector<std::string> every_length;
  for (std::size_t n = 0; n <= 40; ++n) every_length.push_back(counting.substr(n * 7 % 64, n));
  std::vector<std::string> every_length_past_4_kb{counting.substr(0, 4090)};
  every_length_past_4_kb.insert(every_length_past_4_kb.end(), every_length.begin(),
                                every_length.end());
  const Case cases[] = {
      {"a line", {"What year do you want", "? ", "1995", "\r\n"}},
      {"nothing", {}},
      {"an empty text among others", {"a", "", "b"}},
      {"past the first 4 KB in pieces", {counting, counting, "end"}},
      {"past the first 4 KB at once, and twice that", {counting + counting + counting}},
      {"every length from 0 to 40", every_length},
      {"every length from 0 to 40, growing on the way", every_length_past_4_kb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Pipe p;
    OutputStream out{p.write_end, {}};
    std::string all;
    for (const std::string& bytes : c.appends) {
      output_append(out, bytes);
      all += bytes;
    }
    EXPECT_EQ(p.drain(), "") << "nothing before the flush";
    output_flush(out);
    EXPECT_EQ(p.drain(), all);
    output_flush(out);
    EXPECT_EQ(p.drain(), "") << "a second flush has nothing to hand over";
    output_append(out, "again");
    output_flush(out);
    EXPECT_EQ(p.drain(), "again");
  }
}

// A stream that gathers writes a full buffer before it takes more, so that nothing waits
// long; every byte goes out once, in order, and a text longer than the buffer grows it.
TEST(OutputStream, AGatheringStreamWritesItsFullBufferFirst) {
  std::string counting;
  for (int i = 0; i < 3000; ++i) counting += std::to_string(i % 10);
  const Pipe p;
  OutputStream out{p.write_end, {}};
  out.gathers = true;
  std::string all;
  for (int line = 0; all.size() < 4096; ++line) {
    const std::string text = counting.substr(static_cast<std::size_t>(line % 50), 37) + "\r\n";
    output_append(out, text);
    all += text;
  }
  const std::string written = p.drain();
  EXPECT_FALSE(written.empty()) << "the full buffer was not written";
  EXPECT_LE(written.size(), 4096u);
  EXPECT_EQ(written, all.substr(0, written.size()));
  const std::string longer = counting + counting;  // 6,000 bytes: more than the buffer holds
  output_append(out, longer);
  all += longer;
  EXPECT_EQ(p.drain(), "") << "the buffer grows for it";
  output_flush(out);
  EXPECT_EQ(written + p.drain(), all);
}

// Whether each signal is blocked now.
bool blocked(int sig) {
  sigset_t now;
  sigprocmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, sig) == 1;
}

// While bytes are held, the signals that stop or end the program wait; those whose
// handlers only take note do not. The write lets in what the hold blocked, and only that.
TEST(OutputStream, AHoldBlocksTheEndsUntilTheWrite) {
  sigset_t before;
  sigprocmask(SIG_BLOCK, nullptr, &before);
  sigset_t usr2;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  sigprocmask(SIG_BLOCK, &usr2, nullptr);  // blocked by someone else before the hold
  const Pipe p;
  OutputStream out{p.write_end, {}};
  out.gathers = true;
  output_hold(out);
  EXPECT_FALSE(out.holding) << "nothing gathered: nothing to hold";
  EXPECT_FALSE(blocked(SIGTERM));
  output_append(out, "What year do you want? ");
  output_hold(out);
  EXPECT_TRUE(out.holding);
  for (const int sig : {SIGTERM, SIGHUP, SIGTSTP, SIGQUIT, SIGUSR1, SIGALRM}) {
    EXPECT_TRUE(blocked(sig)) << "signal " << sig;
  }
  for (const int sig : {SIGINT, SIGWINCH, SIGCONT, SIGTTOU, SIGTTIN}) {
    EXPECT_FALSE(blocked(sig)) << "signal " << sig;
  }
  EXPECT_EQ(p.drain(), "");
  output_flush(out);
  EXPECT_EQ(p.drain(), "What year do you want? ");
  EXPECT_FALSE(out.holding);
  for (const int sig : {SIGTERM, SIGHUP, SIGTSTP, SIGQUIT, SIGUSR1, SIGALRM}) {
    EXPECT_FALSE(blocked(sig)) << "signal " << sig;
  }
  EXPECT_TRUE(blocked(SIGUSR2)) << "a signal blocked before the hold stays blocked";
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Held bytes go out once 4 KB of input were read meanwhile, however little they are.
TEST(OutputStream, HeldBytesGoOutAfter4KbOfInput) {
  sigset_t before;
  sigprocmask(SIG_BLOCK, nullptr, &before);
  const Pipe p;
  OutputStream out{p.write_end, {}};
  out.gathers = true;
  output_note_input(out, 5000);
  output_append(out, "What year do you want? ");
  output_hold(out);
  for (int i = 0; i < 4095; ++i) output_note_input(out, 1);
  EXPECT_EQ(p.drain(), "") << "before 4 KB of input";
  output_note_input(out, 1);
  EXPECT_EQ(p.drain(), "What year do you want? ");
  EXPECT_FALSE(blocked(SIGTERM));
  output_append(out, "\a");
  output_hold(out);
  output_note_input(out, 4096);  // a file's block
  EXPECT_EQ(p.drain(), "\a");
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// A write that fails is dropped, and noted: the end tells that output was lost.
TEST(OutputStream, ALostWriteIsNoted) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  OutputStream out{full, {}};
  output_append(out, "What year do you want? ");
  output_flush(out);
  EXPECT_TRUE(out.lost);
  close(full);
  const Pipe p;
  OutputStream fine{p.write_end, {}};
  output_append(fine, "What year do you want? ");
  output_flush(fine);
  EXPECT_FALSE(fine.lost);
}

// A reader that is gone ends the program by SIGPIPE, ignored as it is, as a filter ends.
TEST(OutputStream, AReaderGoneEndsBySigpipe) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (pipe(fds) != 0) _exit(2);
    close(fds[0]);
    OutputStream out{fds[1], {}};
    output_append(out, "Easter");
    output_flush(out);
    _exit(3);  // went on past the write
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

}  // namespace
}  // namespace easter
