/*
 * Sorts errno values into the few DOS messages a program can report; the returned text is constant
 * and needs no freeing.
 */
#include "dos_error.h"

#include <cerrno>

namespace console {

const char* dos_message(int errno_value) {
  switch (errno_value) {
    case ENOENT:
    case ENOTDIR:
      return "Path not found";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
      return "Path/File access error";
    case EMFILE:
    case ENFILE:
      return "Too many files";
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return "Disk full";
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    // Not every platform defines this errno value, so the case is compiled only where it exists.
    case ENOMEDIUM:
#endif
      return "Disk not ready";
    case EIO:
      return "Device I/O error";
    case ENOMEM:
      return "Out of memory";
    default:
      return kIllegalFunctionCall;
  }
}

}  // namespace console
