// The ANSI console driver: a byte-at-a-time state machine (ground, escape, CSI parameters)
// that paints what standard output carries into the page. Its rendition is its own,
// separate from the colours a program sets, and lasts from one use to the next. Robust
// against any input: unknown or malformed sequences are dropped, numbers are clamped,
// nothing leaves the page or grows without bound; a sequence split across writes works.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "screen.h"

namespace console {

class AnsiDriver {
 public:
  explicit AnsiDriver(Screen& screen);
  ~AnsiDriver();
  AnsiDriver(const AnsiDriver&) = delete;
  AnsiDriver& operator=(const AnsiDriver&) = delete;

  // Interprets `bytes`: ESC [ 2 J, H and f (cursor position), A B C D (moves, clamped at the
  // edges, cells passed over untouched), m (rendition, parameters left to right: 0, 1,
  // 30-37, 40-47), ?7h and ?7l (wrap at the right margin); CR to column 1, LF one row down
  // (scrolling at the bottom); every other byte a glyph in the driver's rendition.
  void write(std::string_view bytes);

  std::uint8_t rendition() const;  // the attribute glyphs are written in

 private:
  // The state machine with its rendition, its copy of the cursor's row and its cache of
  // sequences seen before (ansi.cpp).
  class Machine;
  std::unique_ptr<Machine> machine_;
};

}  // namespace console
