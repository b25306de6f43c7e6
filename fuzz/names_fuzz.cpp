// Fuzzes the names that become spool directory names: a caller's name from a drop file (code
// page 437 or UTF-8) and the SSH client's address from SSH_CLIENT. Checks: the directory
// name is the stamp, the node and 1 to 40 characters of ASCII letters, digits, '-' and '_',
// never "." or ".." or anything with a '/'; and a name that is only ASCII letters keeps them
// all, in order (up to 40).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "board/spool.h"

namespace {

void check_safe(const std::string& dir_name) {
  // "YYYYMMDD-HHMMSS-n0-" then the caller's part.
  constexpr std::size_t kHead = 19;
  if (dir_name.size() <= kHead || dir_name.size() > kHead + 40) std::abort();
  for (char c : dir_name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::time_t when = 1706710000;
  check_safe(board::spool_name(when, 0, text));
  const std::string client(text.substr(0, text.find('\0')));  // an environment variable
  check_safe(board::spool_name(when, 0, board::ssh_peer_name(client.c_str())));

  std::string letters;
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) letters += c;
  }
  if (!letters.empty() && letters.size() == text.size()) {
    const std::string name = board::spool_name(when, 0, text);
    if (name.substr(19) != letters.substr(0, 40)) std::abort();
  }
  return 0;
}
