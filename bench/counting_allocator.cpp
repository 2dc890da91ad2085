// Counts the heap allocations of the program it is linked into, for bench/run: every
// operator new and operator delete, and underneath them every malloc, calloc, realloc and
// free (the link wraps those, so the C library's own calls count too). The counts are
// written at exit to the file named by EASTER_ALLOCATIONS, or to standard error:
//     new N delete N malloc N free N
// Nothing here allocates: the counters are plain numbers and the report is formatted on
// the stack.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void __real_free(void* block);
}

namespace {

struct Counts {
  unsigned long news = 0;
  unsigned long deletes = 0;
  unsigned long mallocs = 0;  // malloc, calloc, and realloc of no block
  unsigned long frees = 0;    // free of a block, and realloc to size 0
};
Counts counts;

void report() {
  char line[128];
  const int length = std::snprintf(line, sizeof line, "new %lu delete %lu malloc %lu free %lu\n",
                                   counts.news, counts.deletes, counts.mallocs, counts.frees);
  const char* path = std::getenv("EASTER_ALLOCATIONS");
  const int fd = path != nullptr ? open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644) : 2;
  if (fd < 0 || length <= 0) return;
  // A bench figure: a failed write only leaves the figure missing, which bench/run reports.
  if (write(fd, line, static_cast<std::size_t>(length)) < 0) return;
  if (fd != 2) close(fd);
}

// Reports once the program's own objects are gone, at its orderly end.
struct ReportAtExit {
  ~ReportAtExit() { report(); }
};
ReportAtExit report_at_exit;

}  // namespace

extern "C" {
void* __wrap_malloc(std::size_t size) {
  ++counts.mallocs;
  return __real_malloc(size);
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
  ++counts.mallocs;
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* block, std::size_t size) {
  if (block == nullptr) ++counts.mallocs;
  if (size == 0 && block != nullptr) ++counts.frees;
  return __real_realloc(block, size);
}
void __wrap_free(void* block) {
  if (block != nullptr) ++counts.frees;
  __real_free(block);
}
}

void* operator new(std::size_t size) {
  ++counts.news;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept {
  if (block != nullptr) ++counts.deletes;
  std::free(block);
}
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }
