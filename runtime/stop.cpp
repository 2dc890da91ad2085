#include "runtime/stop.h"

#include <cerrno>
#include <string_view>

namespace easter {

namespace {

// FNV-1a over the file's base name, folded to 16 bits: stable across builds in other
// folders, different for the program's few source files.
std::uint16_t file_segment(std::string_view path) {
  const auto slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (const char c : path) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

}  // namespace

FailingPlace place_of(const CallSite& where) {
  return {file_segment(where.file), static_cast<std::uint16_t>(where.line)};
}

void raise_error(std::uint16_t code, const CallSite& where) {
  throw ProgramStop{StopKind::run_time_error, code, place_of(where)};
}

void raise_orderly_end() { throw ProgramStop{StopKind::orderly_end, 0, {}}; }

void raise_break() { throw ProgramStop{StopKind::break_, error::break_condition, {}}; }

// The hard-error kinds of the console's platform, tested in their order, as errno shows
// them on Unix:
//   sharing/lock violation, write-protected medium  EACCES, EPERM, EROFS, ETXTBSY  -> 70
//   unit not recognised                             ENXIO, ENODEV                  -> 68
//   printer out of paper                            (no errno)                     -> 27
//   write fault                                     ENOSPC, EFBIG, EDQUOT          -> 25
//   not ready (not a disk)                          ETIMEDOUT, EAGAIN              -> 24
//   medium not recognised                           (no errno)                     -> 72
//   anything else (EIO on a hang-up, EISDIR, ...)                                  -> 57
std::uint16_t device_error_code(int errno_value) {
  switch (errno_value) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return error::permission_denied;
    case ENXIO:
    case ENODEV:
      return error::device_unavailable;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return error::device_fault;
    case ETIMEDOUT:
    case EAGAIN:
      return error::device_timeout;
    default:
      return error::device_io_error;
  }
}

}  // namespace easter
