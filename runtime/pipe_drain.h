// For the tests only: everything a pipe holds, read out. A read end set non-blocking is read
// until it is empty; a blocking one until every write end is closed.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <string>

namespace easter {

inline std::string drain_pipe(int fd) {
  std::string all;
  char buffer[512];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
  return all;
}

}  // namespace easter
