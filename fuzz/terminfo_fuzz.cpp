// Fuzzes the compiled terminfo reader with any bytes as an entry (legacy and extended-number
// formats, counts and offsets past the end, a string table that never ends). Checks, beyond
// memory safety: an entry that is read gives a colour count, or -1 when it says none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "posix/terminfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view entry(reinterpret_cast<const char*>(data), size);
  if (const auto abilities = console::posix::parse_terminfo(entry)) {
    if (abilities->colors < -1) std::abort();
  }
  return 0;
}
