// The ANSI driver's glyph runs against its byte machine alone: random bytes in pieces whose
// sizes the input chooses, into two pages that start alike. After every write both must
// hold the same cells, cursor and rendition.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/ansi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  console::Screen runs_page, bytes_page;
  console::AnsiDriver runs(runs_page);
  console::AnsiDriver bytes(bytes_page, console::AnsiDriver::Glyphs::one_at_a_time);
  // The first byte picks the piece size (1-256); the rest is the stream.
  const std::size_t piece = std::size_t{data[0]} + 1;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    runs.write(stream.substr(at, piece));
    bytes.write(stream.substr(at, piece));
    if (runs_page.bytes() != bytes_page.bytes() || runs_page.cursor() != bytes_page.cursor() ||
        runs.rendition() != bytes.rendition()) {
      std::abort();
    }
  }
  return 0;
}
