/* A peer line editor for bench/run: reads lines with readline (GNU readline, or libedit's
 * readline interface when built with PEER_LIBEDIT) behind easter's prompt, until the end of
 * the input, so that bench/key_bytes.c can type the same edits into it as into easter.
 *
 *   peer_readline | peer_libedit
 */
#include <stdio.h>
#include <stdlib.h>

#ifdef PEER_LIBEDIT
#include <editline/readline.h>
#else
#include <readline/readline.h>
#endif

int main(void) {
  for (;;) {
    char* line = readline("What year do you want? ");
    if (line == NULL) return 0;
    free(line);
  }
}
