// Random key bytes into the two line inputs through the scripted host: the first byte
// chooses the input (and the bounded line's limit) and where the line starts; the keys
// running out ends the run with RunEnded, which is expected. The answers must respect their
// limits and the cursor must stay on the page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/console.h"
#include "core/scripted_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  console::ScriptedHost host;
  console::Console con(host);
  const std::uint8_t choice = data[0];
  con.screen().set_wrap(choice & 1 ? console::Wrap::deferred : console::Wrap::immediate);
  con.move_cursor(1 + data[1] % console::kColumns, 1 + (data[1] / 3) % console::kRows);
  host.type(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
  const int limit = (choice >> 2) % 40;  // 0-39, so limits of 0 and 1 are tried too
  try {
    for (;;) {  // line after line until the keys run out
      if (choice & 2) {
        const std::string answer = con.input_answer();
        if (answer.size() > 255) std::abort();
      } else {
        const std::string answer = con.input_bounded(limit);
        if (static_cast<int>(answer.size()) > (limit > 1 ? limit - 1 : 0)) std::abort();
        if (answer.find('\r') != std::string::npos) std::abort();
      }
      const console::Cursor& c = con.screen().cursor();
      if (c.column < 1 || c.column > console::kColumns || c.row < 1 || c.row > console::kRows)
        std::abort();
    }
  } catch (const console::RunEnded&) {
  }
  return 0;
}
