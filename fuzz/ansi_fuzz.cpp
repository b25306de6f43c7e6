// Random bytes into the ANSI driver, in pieces whose sizes the input also chooses, on a page
// that already carries the program's own state. Nothing may crash, the cursor must stay on
// the page, and the program's colours must stay its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/ansi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  console::Screen screen;
  screen.set_colors(console::attribute(3, 1));
  console::AnsiDriver driver(screen);
  const auto check = [&] {
    const console::Cursor& c = screen.cursor();
    if (c.column < 1 || c.column > console::kColumns || c.row < 1 || c.row > console::kRows)
      std::abort();
    if (screen.colors() != console::attribute(3, 1)) std::abort();
    if ((driver.rendition() & 0x80) != 0) std::abort();  // never blinking
  };
  // The first byte picks the piece size (1-256); the rest is the stream.
  if (size == 0) return 0;
  const std::size_t piece = std::size_t{data[0]} + 1;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    driver.write(stream.substr(at, piece));
    check();
  }
  // The whole stream again in one write over the same state.
  driver.write(stream);
  check();
  return 0;
}
