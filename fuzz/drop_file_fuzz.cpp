// Fuzzes the drop file parser with any bytes under each of the names that choose a form (and
// one that leaves the form to the content). Checks, beyond memory safety: a file is either
// refused with DropFileError (one line) or gives a node and a time left that are not
// negative, and a caller's name within one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "board/drop_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static constexpr std::string_view kNames[] = {"DOOR32.SYS", "door.sys", "DORINFO1.DEF",
                                                "dorinfoz.def", "CALLER.TXT"};
  const std::string_view name = kNames[data[0] % std::size(kNames)];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    const board::DropFile drop = board::parse_drop_file(name, text);
    if (drop.node < 0 || drop.time_left.count() < 0) std::abort();
    if (drop.caller.find('\n') != std::string::npos) std::abort();
  } catch (const board::DropFileError& error) {
    if (std::string_view(error.what()).find('\n') != std::string_view::npos) std::abort();
  }
  return 0;
}
