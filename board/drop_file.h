// The drop files that board software writes for a door: DOOR32.SYS, DOOR.SYS (the 52-line
// form) and DORINFOx.DEF. A door needs three things from them: who the caller is, on which
// node, and how much time the caller has left.
#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace board {

struct DropFile {
  enum class Form : std::uint8_t { door32_sys, door_sys, dorinfo };
  Form form = Form::door32_sys;
  std::string caller;  // the caller's name as the board wrote it (the real name)
  int node = 0;
  std::chrono::seconds time_left{0};
};

// A drop file that cannot be used; what() is one line naming the file and the fault.
class DropFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Larger than any real drop file: a file past this is not one.
inline constexpr std::size_t kMaxDropFileBytes = 64 * 1024;

// The form is told by the file's name (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF in any case; for
// DORINFOx.DEF x is the node, 1-9 then A-Z) and checked against the content; a file of any
// other name is told by its content alone. Lines end in CR LF or LF. Throws DropFileError.
DropFile parse_drop_file(std::string_view file_name, std::string_view text);

// Reads the file at `path` and parses it; a missing or unreadable file, one that is no
// regular file (a FIFO, a device, a directory), or one larger than kMaxDropFileBytes, throws
// DropFileError too.
DropFile read_drop_file(const std::string& path);

}  // namespace board
