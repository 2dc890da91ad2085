// The anchor for start-up time and memory: a C++ program that builds 600 bytes of text in a
// std::string and writes them with one write(2), linked the same way as easter.
#include <unistd.h>

#include <string>

int main() {
  std::string text;
  for (int line = 0; line < 10; ++line)
    text.append(58, static_cast<char>('a' + line)).append("\r\n");
  return write(1, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
}
