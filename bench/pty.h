/* The benchmarks' pseudo terminal: a program started on a new 80x25 one, and the two
 * device status reports a terminal answers at once, the cursor position (row 1, column 1)
 * and "in order". Shared by spawn.c and key_bytes.c, which define _GNU_SOURCE first. */
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

/* A failure the measurement cannot go on after: what failed, and exit status 2. */
static void die(const char* what) {
  perror(what);
  exit(2);
}

/* The most the callers read from the terminal at once. */
enum { pty_read_max = 8192 };

/* The cursor position answered: row 1, column 1 unless the caller says otherwise. */
static const char* pty_cursor_answer = "\033[1;1R";

/* Answers the requests in `bytes` just read from the program, writing to `fd`; `carry`
 * holds the tail of a request split across two reads (empty at first). 0 when an answer
 * could not be written. Both requests are four bytes long. */
static int pty_answer_requests(int fd, char carry[4], const char* bytes, size_t length) {
  const char* const answers[][2] = {{"\033[6n", pty_cursor_answer}, {"\033[5n", "\033[0n"}};
  char buffer[pty_read_max + 3];
  const size_t kept = strlen(carry);
  memcpy(buffer, carry, kept);
  memcpy(buffer + kept, bytes, length);
  const size_t total = kept + length;
  int written = 1;
  for (size_t i = 0; i + 4 <= total; ++i) {
    for (size_t a = 0; a < sizeof answers / sizeof answers[0]; ++a) {
      if (memcmp(buffer + i, answers[a][0], 4) == 0 &&
          write(fd, answers[a][1], strlen(answers[a][1])) < 0) {
        written = 0;
      }
    }
  }
  const size_t tail = total < 3 ? total : 3;
  memcpy(carry, buffer + total - tail, tail);
  carry[tail] = '\0';
  return written;
}

/* The command on a new 80x25 pseudo terminal as its controlling terminal and its three
 * standard streams, with TERM set to `term` unless it is NULL; the master side in
 * `*master`. -1 when the terminal could not be made or the fork failed. */
static pid_t pty_start(char** argv, int* master, const char* term) {
  *master = posix_openpt(O_RDWR | O_NOCTTY);
  if (*master < 0 || grantpt(*master) != 0 || unlockpt(*master) != 0) return -1;
  const struct winsize size = {25, 80, 0, 0};
  ioctl(*master, TIOCSWINSZ, &size);
  const char* name = ptsname(*master);
  if (name == NULL) return -1;
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setsid();
  const int slave = open(name, O_RDWR); /* the first terminal opened becomes ours */
  if (slave < 0) _exit(126);
  dup2(slave, 0);
  dup2(slave, 1);
  dup2(slave, 2);
  if (slave > 2) close(slave);
  close(*master);
  if (term != NULL) setenv("TERM", term, 1);
  execvp(argv[0], argv);
  _exit(127);
}
