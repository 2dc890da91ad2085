/* A paste into the reply on a terminal, for bench/run.
 *
 *   paste COUNT CMD ARGS...
 *
 * Runs the command on a new pseudo terminal of 80x25 (TERM=xterm), answering its cursor
 * position and status requests as a terminal does, and waits for the first prompt's wait
 * (the output quiet). Then types COUNT characters at once, the digits 1 to 0 over and over,
 * as a terminal passes on a paste (COUNT may be 0: the same session without the paste),
 * reading what the program writes meanwhile so that neither side blocks. Once the program
 * has fallen quiet it types Esc, "1995", CR and "n", and reaps the program. Prints
 *   paste_ms  the time from the paste's first byte to the last byte the program wrote
 *             in answer to it
 *   cpu_ms    the program's user and system time over the whole run (wait4)
 * The program's system calls are counted from outside: CMD may be strace -c.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "pty.h"

enum { quiet_ms = 200, first_byte_ms = 2000 };

static int master = -1;
static char carry[4]; /* the tail of a request split across two reads */

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

/* One read of what the program wrote, its requests answered; 0 at its end. */
static ssize_t take_output(void) {
  char bytes[pty_read_max];
  const ssize_t got = read(master, bytes, sizeof bytes);
  if (got > 0 && !pty_answer_requests(master, carry, bytes, (size_t)got)) die("write");
  return got;
}

/* Types `length` bytes, reading the program's output meanwhile, then reads until the
 * program falls quiet; the time of the last byte read. */
static double type_and_drain(const char* keys, size_t length) {
  double last = now_ms();
  int wait_ms = first_byte_ms;
  for (;;) {
    struct pollfd p = {master, (short)(POLLIN | (length > 0 ? POLLOUT : 0)), 0};
    const int ready = poll(&p, 1, length > 0 ? -1 : wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return last;
    if (p.revents & POLLIN) {
      if (take_output() <= 0) return last;
      last = now_ms();
      wait_ms = quiet_ms;
    } else if (p.revents & POLLOUT) {
      const ssize_t put = write(master, keys, length);
      if (put < 0 && errno != EAGAIN) die("write");
      if (put > 0) {
        keys += put;
        length -= (size_t)put;
      }
    } else {
      return last;
    }
  }
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: see the comment at the top of bench/paste.c\n");
    return 2;
  }
  const size_t count = (size_t)strtoul(argv[1], NULL, 10);
  const pid_t pid = pty_start(&argv[2], &master, "xterm");
  if (pid < 0) die("a pseudo terminal");
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  type_and_drain("", 0);
  char* paste = malloc(count + 1);
  if (paste == NULL) die("malloc");
  for (size_t i = 0; i < count; ++i) paste[i] = (char)('0' + (i + 1) % 10);
  const double start = now_ms();
  const double last = type_and_drain(paste, count);
  free(paste);
  type_and_drain("\033", 1); /* alone, so that it is not taken as Alt with the next key */
  type_and_drain("1995\rn", 6);
  int status = 0;
  struct rusage usage;
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  close(master);
  const double cpu = (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                     (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  printf("paste_ms %.1f\ncpu_ms %.1f\n", count > 0 ? last - start : 0.0, cpu);
  return 0;
}
