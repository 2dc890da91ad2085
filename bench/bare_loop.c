/* The floor for a scripted session: the same write(2) and read(2) calls that easter makes
 * with both standard streams redirected, and nothing else.
 *
 * One turn of easter, redirected, is eight writes, one per print call plus the two of the
 * reply (the prompt, flushed before the first byte is read, and the echoed reply with its
 * line end):
 *     "\r\n"  "\r\n"  "What year do you want? "  reply "\r\n"
 *     "\r\n"  sentence "\r\n"  "\r\n"  "Do you wish to try another year? "
 * and the bytes of the reply up to CR, then one byte for the answer. Standard input is read
 * in blocks of 4096, as easter reads a file; with the argument "bytes", one byte a read(2),
 * as easter must read a pipe (what it does not use stays there for the next reader). The
 * banner comes before the first turn and the farewell after the last, as in easter; the
 * output is byte for byte easter's for sessions of the year 1995, whose date is written
 * here as fixed text: the floor computes nothing.
 *
 * With the argument "floor", the floor on a pipe for a program that gathers its output: one
 * byte a read(2), as "bytes", and the output gathered and written with one write(2) before
 * the first read, one after each CR (the reply's echo, the sentence and the question), and
 * one at the end.
 */
#include <string.h>
#include <unistd.h>

enum { block = 4096, max_reply = 255 };

static char in_buffer[block];
static size_t in_next;
static size_t in_end;
static size_t in_want = block;
static int gather;
static char out_buffer[1 << 16];
static size_t out_length;

/* The next byte of standard input, or -1 at its end or on a failing read. */
static int next_byte(void) {
  if (in_next == in_end) {
    ssize_t got = read(0, in_buffer, in_want);
    if (got <= 0) return -1;
    in_next = 0;
    in_end = (size_t)got;
  }
  return (unsigned char)in_buffer[in_next++];
}

static void write_out(const char* text, size_t length) {
  /* Output failures are ignored here: the floor only has to make the same calls. */
  ssize_t wrote = write(1, text, length);
  (void)wrote;
}

static void flush(void) {
  if (out_length > 0) write_out(out_buffer, out_length);
  out_length = 0;
}

static void put(const char* text, size_t length) {
  if (!gather) {
    write_out(text, length);
    return;
  }
  if (length > sizeof out_buffer - out_length) flush();
  memcpy(out_buffer + out_length, text, length);
  out_length += length;
}

static void put_text(const char* text) { put(text, strlen(text)); }

static const char* const banner[] = {
    "\r\n",
    "EASTER IS ... !\r\n",
    "by Quorvendal\r\n",
    "\r\n",
    "This program will compute the date of\r\n",
    "Easter for any year 1582 to 2099. It\r\n",
    "is based on a procedure formulated\r\n",
    "by the mathematician Carl Friedrich\r\n",
    "Gauss in 1800 at the age of 23.\r\n",
};

static const char opening[] = "Easter was / is / will be on April  16, ";

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "bytes") == 0) in_want = 1;
  if (argc > 1 && strcmp(argv[1], "floor") == 0) {
    in_want = 1;
    gather = 1;
  }
  char reply[max_reply + 2];
  char sentence[sizeof opening + max_reply + 3];
  int first = 1;
  for (size_t i = 0; i < sizeof banner / sizeof banner[0]; ++i) put_text(banner[i]);
  for (;;) {
    put_text("\r\n");
    put_text("\r\n");
    put_text("What year do you want? ");
    size_t length = 0;
    int c;
    if (first) flush();
    first = 0;
    while ((c = next_byte()) != '\r') {
      if (c < 0) {
        flush();
        return 62;
      }
      if (length < max_reply) reply[length++] = (char)c;
    }
    memcpy(reply + length, "\r\n", 2);
    put(reply, length + 2);
    put_text("\r\n");
    memcpy(sentence, opening, sizeof opening - 1);
    memcpy(sentence + sizeof opening - 1, reply, length);
    memcpy(sentence + sizeof opening - 1 + length, ".\r\n", 3);
    put(sentence, sizeof opening - 1 + length + 3);
    put_text("\r\n");
    put_text("Do you wish to try another year? ");
    flush();
    const int key = next_byte();
    if (key < 0) return 0;
    if (key == 'y' || key == 'Y') continue;
    put_text("\r\n");
    put_text("Thank you, please use me again.\r\n");
    put_text("Peace ...\r\n");
    flush();
    return 0;
  }
}
