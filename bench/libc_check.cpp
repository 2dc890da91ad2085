// What a fully static link must not change: the C library calls easter and its terminal
// console make at start. bench/run builds this in each link mode and compares the output
// under the same environment; a static glibc that could not load the locale would answer
// "ANSI_X3.4-1968" where the shared one answers "UTF-8".
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main() {
  const char* lang = std::getenv("LANG");
  const char* locale = std::setlocale(LC_ALL, "");
  std::printf("getenv LANG: %s\n", lang ? lang : "(unset)");
  std::printf("setlocale: %s\n", locale ? locale : "(failed)");
  std::printf("nl_langinfo CODESET: %s\n", nl_langinfo(CODESET));
  termios settings{};
  const int got = tcgetattr(0, &settings);
  std::printf("tcgetattr stdin: %s\n", got == 0 ? "a terminal" : std::strerror(errno));
  pollfd p{0, POLLIN, 0};
  std::printf("poll stdin: %d\n", poll(&p, 1, 0));
  return 0;
}
