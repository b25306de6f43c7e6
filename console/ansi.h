// The ANSI console driver: a byte-at-a-time state machine (ground, escape, CSI parameters)
// that paints what standard output carries into the page. Its rendition is its own,
// separate from the colours a program sets, and lasts from one use to the next. Robust
// against any input: unknown or malformed sequences are dropped, numbers are clamped,
// nothing leaves the page or grows without bound; a sequence split across writes works.
#pragma once

#include <array>
#include <cstddef>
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

  // What a rendition or relative-move sequence does, whatever the state it meets: the
  // rendition's attribute becomes (attribute & keep) | set, the cursor moves by a clamped
  // offset. Art repeats a handful of such sequences endlessly, so each is parsed once and
  // then found again by its bytes in a small cache.
  struct EffectKey {
    alignas(16) std::uint8_t bytes[16] = {};  // after ESC [ up to the final, zero-padded
  };
  struct Effect {
    EffectKey key;
    std::uint8_t keep = 0x7F, set = 0;
    std::int16_t columns = 0, rows = 0;
  };
  static constexpr int kCacheSlots = 128;  // 64 sets of two

  // Pre: ground state, `p` holds a glyph. Paints the run of plain glyphs that starts there
  // and returns its end.
  const std::uint8_t* glyphs(const std::uint8_t* p, const std::uint8_t* end);
  // Pre: ESC has just been read and `p` follows it. Applies a whole sequence found in the
  // cache and returns its end, or returns null.
  const std::uint8_t* cached(const std::uint8_t* p, const std::uint8_t* end);
  // Pre: as for cached(). Reads the sequence the slow way (caching what it may); returns
  // where reading goes on.
  const std::uint8_t* escape(const std::uint8_t* p, const std::uint8_t* end);
  // Pre: ESC [ has just been read and `p` follows it. Reads as much of the sequence as the
  // write holds; returns where ground or the byte machine goes on.
  const std::uint8_t* csi_fast(const std::uint8_t* p, const std::uint8_t* end);
  // Feeds one byte in the escape or CSI state; false when the byte is not part of the
  // sequence (which is dropped) and must be read again in ground state.
  bool sequence_byte(std::uint8_t byte);
  void start_csi();
  void dispatch_csi(std::uint8_t final_byte);
  Effect effect_of(std::uint8_t final_byte) const;  // Pre: final byte m, A, B, C or D
  void apply(const Effect& effect);
  int param(int i, int fallback) const;
  int param_count() const;
  void line_feed();
  void load_line(int row);  // makes `line_` a copy of `row` (after flushing the old one)
  void flush_line();        // puts `line_` back onto the page if it changed
  void blank_row_part(int row, int first_column);  // to the end of the row, in the rendition
  void erase_page();                               // every cell, in the rendition

  Screen& screen_;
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
  // Glyphs go first into a copy of the cursor's row and reach the page a row at a time.
  // Invariant: while `line_row_` is not 0, `line_` is that row of the page with the glyphs
  // the driver wrote since it was copied (if any, `line_changed_`). Anything else that
  // changes the page flushes and forgets the row first.
  std::array<std::uint8_t, kColumns * 2> line_{};
  int line_row_ = 0;
  bool line_changed_ = false;
  // A blank page in `blank_page_attr_` (-1: none yet), kept for the next erase.
  PageBytes blank_page_{};
  int blank_page_attr_ = -1;
  std::array<Effect, kCacheSlots> cache_{};  // an empty slot's key matches no sequence
  Effect last_effect_;                       // set by dispatch_csi when `effect_ready_`
  bool effect_ready_ = false;
  // CSI parameters; a missing one is kMissing, each is clamped at kMaxValue. Extra
  // parameters are dropped.
  static constexpr int kMaxParams = 16;
  static constexpr int kMissing = -1;
  static constexpr int kMaxValue = 9999;
  std::array<int, kMaxParams + 1> params_{};  // the last slot is scratch, never read
  int param_index_ = 0;          // the parameter digits go to; kMaxParams once all are used
  bool csi_fresh_ = true;        // nothing read after CSI yet
  bool private_marker_ = false;  // "?" (or "=") right after CSI
  bool malformed_ = false;       // the sequence will be dropped at its final byte
};

}  // namespace console
