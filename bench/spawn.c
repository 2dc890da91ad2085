/* The process spawner behind bench/run: whole-process wall time, CPU time and peak resident
 * memory of commands run side by side, and the CPU a program spends waiting for input.
 *
 *   spawn time ROUNDS IN OUT CMD ARGS... [:: IN OUT CMD ARGS...]...
 *       Runs the commands in turn, A B C A B C ..., ROUNDS times after one warm-up round,
 *       each with its standard input IN and standard output OUT (truncated for every run).
 *       Fork and exec directly: no shell, no sleep between runs. Both files are opened
 *       before the clock starts. IN written "pipe:FILE" is a pipe that holds the whole of
 *       FILE, written into it before the clock starts and closed behind it, so the program
 *       reads a pipe without ever waiting for a writer. Prints one line per command:
 *         index  median-wall-ns  min-wall-ns  median-cpu-ns  median-rss-kb  max-rss-kb  status
 *       then "floor  rss-kb". The rss of a child comes from wait4, the per-child form of
 *       getrusage(RUSAGE_CHILDREN): ru_maxrss in KiB. Linux counts the image a child had
 *       before its exec, the copy of this spawner, in that peak; the floor is that copy's
 *       peak, from a child that ends without an exec, so that it can be seen (this program
 *       is built static and small to keep it low).
 *
 *   spawn idle pipe|pty prompt|question WAIT_MS CMD ARGS...
 *       Runs the command with standard input a pipe (output to /dev/null) or a new pseudo
 *       terminal of 80x25 (input and output). "prompt": waits WAIT_MS while the program sits
 *       at its first prompt, then types "1995" CR "n". "question": types "1995" CR, then
 *       waits WAIT_MS while the program sits at the repeat question. Then the input is
 *       closed (end of the file, or hang-up of the terminal). Prints
 *         cpu-in-wait-ns  user+sys-ns  status  output-bytes  output-escapes
 *       where the first is the child's run time across the wait from /proc/PID/schedstat
 *       and the second is the whole run's user+sys time from wait4; the last two count
 *       what the program wrote to the terminal (0 on a pipe). What it wrote up to the end of
 *       the wait is copied to the file SPAWN_TRANSCRIPT names, if set. On the terminal a
 *       cursor position request (ESC [ 6 n) is answered with row 1, column 1, a status
 *       request (ESC [ 5 n) with "in order", and all output is read and dropped.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "pty.h"

enum { max_commands = 16, max_rounds = 2000 };

typedef struct {
  const char* in;
  const char* out;
  char** argv;
  long long wall[max_rounds];
  long long cpu[max_rounds];
  long long rss[max_rounds];
  int status;
} Command;

static Command commands[max_commands];

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long long cpu_ns(const struct rusage* u) {
  return ((long long)u->ru_utime.tv_sec + u->ru_stime.tv_sec) * 1000000000LL +
         ((long long)u->ru_utime.tv_usec + u->ru_stime.tv_usec) * 1000LL;
}

static int compare(const void* a, const void* b) {
  const long long x = *(const long long*)a, y = *(const long long*)b;
  return (x > y) - (x < y);
}

static long long median(long long* values, int n) {
  qsort(values, (size_t)n, sizeof *values, compare);
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/* The read end of a pipe holding the whole of the file `path` (at most the largest pipe
 * an unprivileged process may ask for), its write end closed: the end of the input. */
static int filled_pipe(const char* path) {
  static char bytes[1 << 20];
  const int file = open(path, O_RDONLY);
  if (file < 0) die("open");
  const ssize_t length = read(file, bytes, sizeof bytes);
  close(file);
  int p[2];
  if (length < 0 || pipe(p) != 0) die("pipe");
  if (fcntl(p[1], F_SETPIPE_SZ, (int)sizeof bytes) < (int)length) die("F_SETPIPE_SZ");
  if (write(p[1], bytes, (size_t)length) != length) die("write");
  close(p[1]);
  return p[0];
}

/* One run of `argv` with the given standard streams; returns the wait status. */
static int run_once(char** argv, const char* in, const char* out, long long* wall, long long* cpu,
                    long long* rss) {
  const int in_fd = strncmp(in, "pipe:", 5) == 0 ? filled_pipe(in + 5) : open(in, O_RDONLY);
  const int out_fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in_fd < 0 || out_fd < 0) die("open");
  const long long start = now_ns();
  const pid_t pid = fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    close(in_fd);
    close(out_fd);
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) die("wait4");
  *wall = now_ns() - start;
  *cpu = cpu_ns(&usage);
  *rss = usage.ru_maxrss;
  close(in_fd);
  close(out_fd);
  return status;
}

static int time_mode(int argc, char** argv) {
  if (argc < 4) return 2;
  const int rounds = atoi(argv[2]);
  if (rounds < 1 || rounds > max_rounds) return 2;
  int n = 0;
  for (int i = 3; i < argc; ++i) {
    if (n == max_commands || i + 2 >= argc) return 2;
    Command* k = &commands[n++];
    k->in = argv[i];
    k->out = argv[i + 1];
    k->argv = &argv[i + 2];
    while (i < argc && strcmp(argv[i], "::") != 0) ++i;
    if (i < argc) argv[i] = NULL;
  }
  long long scratch_wall, scratch_cpu, scratch_rss;
  for (int c = 0; c < n; ++c) {
    Command* k = &commands[c];
    run_once(k->argv, k->in, k->out, &scratch_wall, &scratch_cpu, &scratch_rss);
  }
  for (int r = 0; r < rounds; ++r) {
    for (int c = 0; c < n; ++c) {
      Command* k = &commands[c];
      const int status = run_once(k->argv, k->in, k->out, &k->wall[r], &k->cpu[r], &k->rss[r]);
      if (status != 0) k->status = status;
    }
  }
  for (int c = 0; c < n; ++c) {
    Command* k = &commands[c];
    long long max_rss = 0;
    for (int r = 0; r < rounds; ++r) max_rss = k->rss[r] > max_rss ? k->rss[r] : max_rss;
    const long long med_wall = median(k->wall, rounds);
    /* median() sorted the walls: the first is the least */
    printf("%d\t%lld\t%lld\t%lld\t%lld\t%lld\t%d\n", c, med_wall, k->wall[0],
           median(k->cpu, rounds), median(k->rss, rounds), max_rss, k->status);
  }
  const pid_t pid = fork();
  if (pid < 0) die("fork");
  if (pid == 0) _exit(0);
  struct rusage floor;
  int status = 0;
  if (wait4(pid, &status, 0, &floor) < 0) die("wait4");
  printf("floor\t%ld\n", floor.ru_maxrss);
  return 0;
}

/* The child's time on a processor so far, in nanoseconds. */
static long long schedstat_ns(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/schedstat", (int)pid);
  FILE* f = fopen(path, "r");
  long long ns = -1;
  if (f == NULL) return ns;
  if (fscanf(f, "%lld", &ns) != 1) ns = -1;
  fclose(f);
  return ns;
}

/* The spawner's side of the program's terminal: what it has written so far. */
typedef struct {
  int fd;            /* the master side, or -1 on a pipe or once the program has gone */
  char carry[4];     /* the tail of a status request split across two reads */
  long long bytes;   /* output read */
  long long escapes; /* ESC bytes among them: a console that draws uses them */
  FILE* transcript;  /* where the output is copied, if SPAWN_TRANSCRIPT names a file */
} Watch;

static void take_output(Watch* w, const char* bytes, size_t length) {
  w->bytes += (long long)length;
  if (w->transcript != NULL) fwrite(bytes, 1, length, w->transcript);
  for (size_t i = 0; i < length; ++i) w->escapes += bytes[i] == '\033';
  if (w->fd >= 0 && !pty_answer_requests(w->fd, w->carry, bytes, length)) w->fd = -1;
}

/* Waits `ms`; on a terminal meanwhile reads the program's output and answers its status
 * requests. */
static void pump(Watch* w, int ms) {
  const long long end = now_ns() + (long long)ms * 1000000LL;
  for (;;) {
    const long long left = (end - now_ns()) / 1000000LL;
    if (left <= 0) return;
    struct pollfd p = {w->fd, POLLIN, 0};
    const int ready = poll(&p, w->fd < 0 ? 0 : 1, (int)left);
    if (ready <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char bytes[pty_read_max];
    const ssize_t got = read(w->fd, bytes, sizeof bytes);
    if (got <= 0) {
      w->fd = -1; /* the terminal's other side is closed: just wait */
      continue;
    }
    take_output(w, bytes, (size_t)got);
  }
}

static pid_t start_on_pipe(char** argv, int* input) {
  int p[2];
  if (pipe(p) != 0) die("pipe");
  const pid_t pid = fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(p[0], 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    close(p[0]);
    close(p[1]);
    close(null_fd);
    execvp(argv[0], argv);
    _exit(127);
  }
  close(p[0]);
  *input = p[1];
  return pid;
}

static void type_text(int fd, const char* text) {
  if (write(fd, text, strlen(text)) < 0) die("write");
}

static int idle_mode(int argc, char** argv) {
  if (argc < 6) return 2;
  const int terminal = strcmp(argv[2], "pty") == 0;
  const int at_prompt = strcmp(argv[3], "prompt") == 0;
  const int wait_ms = atoi(argv[4]);
  const int settle_ms = 200; /* for the program to start and reach its wait */
  int input = -1;
  const pid_t pid = terminal ? pty_start(&argv[5], &input, NULL) : start_on_pipe(&argv[5], &input);
  if (pid < 0) die("a pseudo terminal");
  const char* transcript = getenv("SPAWN_TRANSCRIPT");
  Watch watch = {terminal ? input : -1, "", 0, 0, transcript ? fopen(transcript, "w") : NULL};
  pump(&watch, settle_ms);
  if (!at_prompt) {
    type_text(input, "1995\r");
    pump(&watch, settle_ms);
  }
  const long long before = schedstat_ns(pid);
  pump(&watch, wait_ms);
  const long long after = schedstat_ns(pid);
  if (watch.transcript != NULL) fclose(watch.transcript); /* what the wait was shown */
  watch.transcript = NULL;
  if (at_prompt) type_text(input, "1995\rn");
  pump(&watch, settle_ms);
  close(input);
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) die("wait4");
  printf("%lld\t%lld\t%d\t%lld\t%lld\n", after - before, cpu_ns(&usage), status, watch.bytes,
         watch.escapes);
  return 0;
}

int main(int argc, char** argv) {
  int rc = 2;
  if (argc > 1 && strcmp(argv[1], "time") == 0) rc = time_mode(argc, argv);
  if (argc > 1 && strcmp(argv[1], "idle") == 0) rc = idle_mode(argc, argv);
  if (rc == 2) fprintf(stderr, "usage: see the comment at the top of bench/spawn.c\n");
  return rc;
}
