// The one failure type of the console: a DOS error message ("Path not found", ...) and a
// note of where it happened. Each program's entry decides what a failure means for it.
#pragma once

#include <stdexcept>
#include <string>

namespace console {

class DosError : public std::runtime_error {
 public:
  DosError(std::string message, std::string where)
      : std::runtime_error(message + " in " + where),
        message_(std::move(message)),
        where_(std::move(where)) {}
  const std::string& message() const { return message_; }  // the DOS wording alone
  const std::string& where() const { return where_; }      // e.g. "create vrx2.ans"

 private:
  std::string message_;
  std::string where_;
};

inline constexpr const char* kIllegalFunctionCall = "Illegal function call";

// The DOS message for a failed system call: ENOENT and ENOTDIR "Path not found", EACCES,
// EPERM, EROFS, EISDIR, EEXIST, ETXTBSY "Path/File access error", EMFILE and ENFILE
// "Too many files", ENOSPC, EFBIG and EDQUOT "Disk full", ENXIO, ENODEV, ENOMEDIUM
// "Disk not ready", EIO "Device I/O error", ENOMEM "Out of memory", anything else
// "Illegal function call".
const char* dos_message(int errno_value);

}  // namespace console
