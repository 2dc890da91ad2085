#include "terminal/streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "runtime/pipe_drain.h"

namespace easter {
namespace {

// What standard input is in a case of the table.
enum class Source { pipe_open, pipe_closed, file, terminal };

// The case's stream on a descriptor of its own, and what else to close after it.
struct Opened {
  int fd = -1;
  int writer = -1;  // a pipe's write end while it stays open
  int master = -1;  // a terminal's other side
};

Opened open_source(Source source, const std::string& bytes) {
  Opened o;
  if (source == Source::file) {
    char path[] = "/tmp/easter-streams-XXXXXX";
    o.fd = mkstemp(path);
    unlink(path);
    if (write(o.fd, bytes.data(), bytes.size()) < 0) return o;
    lseek(o.fd, 0, SEEK_SET);
    return o;
  }
  if (source == Source::terminal) {
    o.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (o.master < 0 || grantpt(o.master) != 0 || unlockpt(o.master) != 0) return o;
    o.fd = open(ptsname(o.master), O_RDWR | O_NOCTTY);
    return o;
  }
  int p[2];
  if (pipe(p) != 0) return o;
  o.fd = p[0];
  o.writer = p[1];
  if (write(o.writer, bytes.data(), bytes.size()) < 0) return o;
  if (source == Source::pipe_closed) {
    close(o.writer);
    o.writer = -1;
  }
  return o;
}

// What standard input is decides the output's gathering: a file never waits and a pipe
// can be asked without waiting, so the output may wait for a read that may; a terminal
// cannot be asked, and its output goes out at every flush. Only a file is read ahead.
TEST(Streams, WhichInputsTellTheirWaits) {
  struct Case {
    const char* what;
    Source source;
    bool tells_waits;
    bool seekable;
  };
  const Case cases[] = {
      {"a pipe", Source::pipe_open, true, false},
      {"a file", Source::file, true, true},
      {"a terminal", Source::terminal, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Opened o = open_source(c.source, "1995");
    ASSERT_GE(o.fd, 0);
    const InputStream in = open_input_stream(o.fd);
    EXPECT_EQ(in.tells_waits, c.tells_waits);
    EXPECT_EQ(in.seekable, c.seekable);
    close(o.fd);
    if (o.writer >= 0) close(o.writer);
    if (o.master >= 0) close(o.master);
  }
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  EXPECT_FALSE(open_input_stream(null).tells_waits) << "a device other than a file";
  close(null);
}

// A byte already in a pipe is taken with one call that never waits, and only that byte:
// the rest stays for the next reader. An empty pipe, a file and a terminal take nothing;
// the terminal, which cannot be asked so, is not asked again.
TEST(Streams, ReadyByteOfAPipe) {
  struct Case {
    const char* what;
    Source source;
    std::string bytes;
    bool taken;
    KeyStatus status;
    std::uint8_t code;
    std::string left;  // what a plain read(2) of the pipe finds afterwards
    bool refused;      // no_ready_reads afterwards
  };
  const Case cases[] = {
      {"a pipe with bytes", Source::pipe_open, "19", true, KeyStatus::key, '1', "9", false},
      {"a pipe with bytes, writer gone", Source::pipe_closed, "\xff", true, KeyStatus::key, 0xff,
       "", false},
      {"an empty pipe, writer open", Source::pipe_open, "", false, {}, 0, "", false},
      {"an empty pipe, writer gone: the end", Source::pipe_closed, "", true,
       KeyStatus::end_of_input, 0, "", false},
      {"a file: read in blocks instead", Source::file, "1995", false, {}, 0, "", false},
      {"a terminal", Source::terminal, "", false, {}, 0, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Opened o = open_source(c.source, c.bytes);
    ASSERT_GE(o.fd, 0);
    InputStream in = open_input_stream(o.fd);
    KeyRead read;
    EXPECT_EQ(input_read_ready_byte(in, read), c.taken);
    if (c.taken) {
      EXPECT_EQ(read.status, c.status);
      if (c.status == KeyStatus::key) {
        EXPECT_EQ(read.key.code, c.code);
      }
    }
    EXPECT_EQ(in.no_ready_reads, c.refused);
    if (c.source == Source::pipe_open || c.source == Source::pipe_closed) {
      if (o.writer >= 0) close(o.writer);
      EXPECT_EQ(drain_pipe(o.fd), c.left);
    } else if (o.writer >= 0) {
      close(o.writer);
    }
    close(o.fd);
    if (o.master >= 0) close(o.master);
  }
}

}  // namespace
}  // namespace easter
