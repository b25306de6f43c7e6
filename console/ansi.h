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
  explicit AnsiDriver(Screen& screen) : screen_(screen) {}

  // Interprets `bytes`: ESC [ 2 J, H and f (cursor position), A B C D (moves, clamped at the
  // edges, cells passed over untouched), m (rendition, parameters left to right: 0, 1,
  // 30-37, 40-47), ?7h and ?7l (wrap at the right margin); CR to column 1, LF one row down
  // (scrolling at the bottom); every other byte a glyph in the driver's rendition.
  void write(std::string_view bytes);

  std::uint8_t rendition() const;  // the attribute glyphs are written in

 private:
  enum class State : std::uint8_t { ground, escape, csi };
  void dispatch_csi(std::uint8_t final_byte);
  void select_rendition();
  void glyph(std::uint8_t byte);

  Screen& screen_;
  State state_ = State::ground;
  // Rendition: colour numbers as SGR sets them, brightness kept apart so that "1" and "30"
  // combine in either order.
  int fg_ = 7, bg_ = 0;
  bool bright_ = false;
  bool wrap_ = true;
  // CSI parameters; a missing one is kMissing. Extra parameters are dropped.
  static constexpr int kMaxParams = 16;
  static constexpr int kMissing = -1;
  std::array<int, kMaxParams> params_{};
  int param_count_ = 0;
  bool private_marker_ = false;  // "?" after CSI
  bool malformed_ = false;       // the sequence will be dropped at its final byte
};

}  // namespace console
