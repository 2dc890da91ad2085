/* The bytes the program writes to its terminal in answer to one key, for bench/run.
 *
 *   key_bytes [--last-row] CMD ARGS...
 *
 * Runs the command on a new pseudo terminal of 80x25 (TERM=xterm), answering its cursor
 * position request (ESC [ 6 n) with row 1, column 1 (with --last-row: row 25, where a shell
 * leaves the cursor once its screen is full, so that every row the program uses scrolls in
 * blank) and its status request (ESC [ 5 n) with
 * "in order", as a terminal does, and waits for the first prompt's wait (the output quiet).
 * Then reads steps from standard input, one a line: a label, a tab, and the bytes to type
 * as hexadecimal pairs. For each step it types the bytes and reads what the program writes
 * in answer: until 100 ms of quiet after the first byte, or 1 s with nothing at all (a key
 * that sends nothing; a lone Esc settles after 50 ms in the program). Prints
 *   label  bytes  microseconds
 * for each step (the microseconds from the write of its keys to the answer's first byte,
 * -1 where none came), then, after the input's end, closes the terminal and reaps the program.
 * Each key is answered by one write(2), so the quiet period only has to outlast the
 * program's own time for the key.
 */
#define _GNU_SOURCE
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "pty.h"

enum { first_byte_ms = 1000, quiet_ms = 100 };

static int master = -1;
static char carry[4]; /* the tail of a request split across two reads */

static long microseconds_since(const struct timespec* then) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - then->tv_sec) * 1000000L + (now.tv_nsec - then->tv_nsec) / 1000L;
}

/* What the program writes until it falls quiet; the count of bytes, and in `first_us` the
 * microseconds from `typed` to the first of them (-1: none came). */
static long drain(const struct timespec* typed, long* first_us) {
  long count = 0;
  int wait_ms = first_byte_ms;
  *first_us = -1;
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return count;
    if (*first_us < 0) *first_us = microseconds_since(typed);
    char bytes[pty_read_max];
    const ssize_t got = read(master, bytes, sizeof bytes);
    if (got <= 0) return count;
    if (!pty_answer_requests(master, carry, bytes, (size_t)got)) die("write");
    count += got;
    wait_ms = quiet_ms;
  }
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: see the comment at the top of bench/key_bytes.c\n");
    return 2;
  }
  int first = 1;
  if (strcmp(argv[1], "--last-row") == 0) {
    pty_cursor_answer = "\033[25;1R";
    ++first;
  }
  if (first >= argc) {
    fprintf(stderr, "usage: see the comment at the top of bench/key_bytes.c\n");
    return 2;
  }
  const pid_t pid = pty_start(&argv[first], &master, "xterm");
  if (pid < 0) die("a pseudo terminal");
  struct timespec typed;
  long first_us = 0;
  clock_gettime(CLOCK_MONOTONIC, &typed);
  drain(&typed, &first_us);
  char line[4096];
  while (fgets(line, sizeof line, stdin) != NULL) {
    char* tab = strchr(line, '\t');
    if (tab == NULL) continue;
    *tab = '\0';
    char keys[2048];
    size_t n = 0;
    for (const char* h = tab + 1; h[0] && h[1] && h[0] != '\n' && n < sizeof keys; h += 2) {
      unsigned byte = 0;
      if (sscanf(h, "%2x", &byte) != 1) break;
      keys[n++] = (char)byte;
    }
    clock_gettime(CLOCK_MONOTONIC, &typed);
    if (write(master, keys, n) < 0) die("write");
    const long count = drain(&typed, &first_us);
    printf("%s\t%ld\t%ld\n", line, count, first_us);
    fflush(stdout);
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  return 0;
}
