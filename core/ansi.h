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

namespace ansi_detail {
class Machine;
}

// The driver's fast paths. Each paints exactly what the byte-at-a-time machine paints; each
// can be left out, to measure what it brings or to check it against that machine.
enum FastPath : unsigned {
  kGlyphRuns = 1,      // a run of plain glyphs in one step (else one glyph a step)
  kVectorRuns = 2,     // such a run sixteen bytes at a time, with SSE2 (else a byte loop)
  kCsiNumbers = 4,     // CSI parameters read in one tight loop (else by the byte machine)
  kSequenceCache = 8,  // a rendition or move seen before applied by its bytes
                       // (needs the tight loop, which fills the cache)
  kRowCopy = 16,       // glyphs into a copy of the cursor's row, back on the page
                       // once a row (else each run straight onto the page)
};
inline constexpr unsigned kAllFastPaths = 31;

class AnsiDriver {
 public:
  explicit AnsiDriver(Screen& screen);  // with every fast path
  // With only the fast paths in `paths` (FastPath bits): for measurements and tests, from
  // the console_ansi_paths library.
  AnsiDriver(Screen& screen, unsigned paths);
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
  // sequences seen before (ansi_machine.h).
  std::unique_ptr<ansi_detail::Machine> machine_;
};

}  // namespace console
