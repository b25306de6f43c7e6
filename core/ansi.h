// The ANSI console driver: a byte-at-a-time state machine (ground, escape, CSI parameters)
// that paints what standard output carries into the page. Its rendition is its own,
// separate from the colours a program sets, and lasts from one use to the next. Robust
// against any input: unknown or malformed sequences are dropped, numbers are clamped,
// nothing leaves the page or grows without bound; a sequence split across writes works.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "screen.h"

namespace console {

class AnsiDriver {
 public:
  // How ground state paints glyphs: a run of plain glyphs up to the end of the row in one
  // step (what every program uses), or one glyph a step through the byte machine alone (to
  // check the runs against it).
  enum class Glyphs : std::uint8_t { runs, one_at_a_time };

  explicit AnsiDriver(Screen& screen, Glyphs glyphs = Glyphs::runs)
      : screen_(screen), runs_(glyphs == Glyphs::runs) {}
  AnsiDriver(const AnsiDriver&) = delete;
  AnsiDriver& operator=(const AnsiDriver&) = delete;

  // Interprets `bytes`: ESC [ 2 J, H and f (cursor position), A B C D (moves, clamped at the
  // edges, cells passed over untouched), m (rendition, parameters left to right: 0, 1,
  // 30-37, 40-47), ?7h and ?7l (wrap at the right margin); CR to column 1, LF one row down
  // (scrolling at the bottom); every other byte a glyph in the driver's rendition.
  void write(std::string_view bytes);

  std::uint8_t rendition() const { return attr_; }  // the attribute glyphs are written in

 private:
  enum class State : std::uint8_t { ground, escape, csi };

  // Pre: ground state, `p` holds a glyph. Paints the glyphs from there (a run of them, or
  // one) and returns where reading goes on.
  const std::uint8_t* glyphs(const std::uint8_t* p, const std::uint8_t* end);
  // Feeds one byte in the escape or CSI state; false when the byte is not part of the
  // sequence (which is dropped) and must be read again in ground state.
  bool sequence_byte(std::uint8_t byte);
  void start_csi();
  void dispatch_csi(std::uint8_t final_byte);
  void set_rendition();
  int param(int i, int fallback) const;
  int param_count() const;
  void line_feed();

  Screen& screen_;
  const bool runs_;
  State state_ = State::ground;
  // Rendition: the attribute glyphs are written in. Brightness is bit 3 apart from the
  // colour in bits 0-2, so "1" and "30" combine in either order.
  std::uint8_t attr_ = attribute(7, 0);
  bool wrap_ = true;
  // The driver's cursor during one write: loaded from the page at the start, put back at the
  // end when anything moved it.
  int column_ = 1, row_ = 1;
  bool moved_ = false;
  int saved_column_ = 1, saved_row_ = 1;  // ESC [ s
  // CSI parameters; a missing one is kMissing, each is clamped at kMaxValue. Extra
  // parameters are dropped.
  static constexpr int kMaxParams = 16;
  static constexpr int kMissing = -1;
  static constexpr int kMaxValue = 9999;
  std::array<int, kMaxParams> params_{};
  int param_index_ = 0;          // the parameter digits go to; kMaxParams once all are used
  bool csi_fresh_ = true;        // nothing read after CSI yet
  bool private_marker_ = false;  // "?" (or "=") right after CSI
  bool malformed_ = false;       // the sequence will be dropped at its final byte
};

}  // namespace console
