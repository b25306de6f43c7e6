// The ANSI driver's state machine, for ansi.cpp and ansi_paths.cpp only: a template over
// the set of fast paths it takes (FastPath in ansi.h), so that the driver every program uses
// has them all with no test of a flag anywhere, and a measurement or a test can build one
// with any of them left out.
//
// Speed: ground state takes a run of plain glyphs in one step, sixteen bytes at a time where
// the machine has vectors, into a copy of the cursor's row that reaches the page once per
// row; a rendition or move sequence seen before is applied from a small cache found by its
// bytes; numbers and semicolons are read in a tight loop; only what is left goes through the
// byte-at-a-time machine, which alone handles a sequence split across writes.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ansi.h"

namespace console::ansi_detail {

// What the driver holds: one machine, whichever fast paths it was built with.
class Machine {
 public:
  virtual ~Machine() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual std::uint8_t rendition() const = 0;
};

inline constexpr std::uint8_t kEsc = 0x1B, kCan = 0x18, kSub = 0x1A, kCr = 0x0D, kLf = 0x0A;

// Bytes that end a run of glyphs in ground state.
inline constexpr std::array<bool, 256> kEndsRun = [] {
  std::array<bool, 256> t{};
  t[kEsc] = t[kCr] = t[kLf] = true;
  return t;
}();

// SGR colour numbers count red, green, blue as bits 0-2; the PC's attribute counts blue,
// green, red.
inline constexpr std::uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

#if defined(__SSE2__)
inline __m128i load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
// 32 bytes of all ones, then 32 of zeros.
inline constexpr std::uint8_t kWindow[64] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// A mask of the first `n` of 16 bytes (none for n <= 0), made without branches.
// Pre: -32 <= n <= 32.
inline __m128i first_bytes(int n) { return load16(kWindow + 32 - n); }
inline void store16(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
#endif

// Copies the glyphs of [p, stop) into cells (2 bytes each, `attr` in the second) until a
// byte that ends the run; returns where it stopped. Sixteen bytes at a time where the input
// allows: the run's end is found with a vector compare, and the cells are stored whole,
// blended with what `cell` already holds past the run so that nothing else changes (only
// with `Vectors`).
template <bool Vectors>
const std::uint8_t* copy_run(const std::uint8_t* p, const std::uint8_t* stop, std::uint8_t* cell,
                             std::uint8_t attr) {
#if defined(__SSE2__)
  if constexpr (Vectors) {
  const __m128i esc = _mm_set1_epi8(kEsc), cr = _mm_set1_epi8(kCr), lf = _mm_set1_epi8(kLf);
  const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
  // 16 bytes of input and 32 of cells are in bounds: `stop` is at most the end of the row.
  while (stop - p >= 16) {
    const __m128i glyphs = load16(p);
    const __m128i ends =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(glyphs, esc), _mm_cmpeq_epi8(glyphs, cr)),
                     _mm_cmpeq_epi8(glyphs, lf));
    const int n = std::countr_zero(static_cast<unsigned>(_mm_movemask_epi8(ends)) | 0x10000u);
    const __m128i take_low = first_bytes(2 * n), take_high = first_bytes(2 * n - 16);
    const __m128i low = _mm_unpacklo_epi8(glyphs, attrs), high = _mm_unpackhi_epi8(glyphs, attrs);
    store16(cell,
            _mm_or_si128(_mm_and_si128(take_low, low), _mm_andnot_si128(take_low, load16(cell))));
    store16(cell + 16, _mm_or_si128(_mm_and_si128(take_high, high),
                                    _mm_andnot_si128(take_high, load16(cell + 16))));
    p += n;
    cell += 2 * n;
    if (n < 16) return p;
  }
  }
#endif
  for (; p < stop && !kEndsRun[*p]; ++p, cell += 2) {
    cell[0] = *p;
    cell[1] = attr;
  }
  return p;
}

// One row of cells (2 bytes each) filled with `glyph` in `attr`.
struct RowCells {
  std::array<std::uint8_t, kColumns * 2> bytes;
  RowCells(std::uint8_t glyph, std::uint8_t attr) {
    for (int i = 0; i < kColumns; ++i) {
      bytes[2 * i] = glyph;
      bytes[2 * i + 1] = attr;
    }
  }
};


template <unsigned Paths>
class PathsMachine final : public Machine {
 public:
  explicit PathsMachine(Screen& screen) : screen_(screen) {}

  void write(std::string_view bytes) override;
  std::uint8_t rendition() const override { return attr_; }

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
  // Without the row copy, a run's cells on their way to the page.
  std::array<std::uint8_t, kColumns * 2> run_cells_{};
  static constexpr bool kVectors = (Paths & kVectorRuns) != 0;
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



template <unsigned Paths>
void PathsMachine<Paths>::write(std::string_view bytes) {
  column_ = screen_.cursor().column;
  row_ = screen_.cursor().row;
  moved_ = false;
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    if (state_ != State::ground) {
      if (sequence_byte(*p)) ++p;
      continue;
    }
    if (!kEndsRun[*p]) {
      p = glyphs(p, end);
      continue;
    }
    switch (*p++) {
      case kEsc:
        if constexpr ((Paths & kSequenceCache) != 0) {
          if (const std::uint8_t* after = cached(p, end)) {
            p = after;
            break;
          }
        }
        p = escape(p, end);
        break;
      case kCr:
        column_ = 1;
        moved_ = true;
        break;
      default:  // LF
        line_feed();
        break;
    }
  }
  // The page may change between writes: hand the row back and forget it.
  flush_line();
  line_row_ = 0;
  if (moved_) screen_.move_to(column_, row_);
}

// --- ground state ---------------------------------------------------------------------

template <unsigned Paths>
inline const std::uint8_t* PathsMachine<Paths>::glyphs(const std::uint8_t* p,
                                                       const std::uint8_t* end) {
  moved_ = true;
  for (;;) {
    std::ptrdiff_t room = std::min<std::ptrdiff_t>(end - p, kColumns - column_ + 1);
    if constexpr (!(Paths & kGlyphRuns)) room = 1;
    const std::uint8_t* q;
    if constexpr ((Paths & kRowCopy) != 0) {
      if (line_row_ != row_) load_line(row_);
      q = copy_run<kVectors>(p, p + room, line_.data() + 2 * (column_ - 1), attr_);
      line_changed_ = true;
    } else {  // the run straight onto the page
      q = copy_run<kVectors>(p, p + room, run_cells_.data(), attr_);
      const int n = static_cast<int>(q - p);
      screen_.restore({column_, row_, column_ + n - 1, row_},
                      std::span(run_cells_.data(), 2 * static_cast<std::size_t>(n)));
    }
    column_ += static_cast<int>(q - p);
    p = q;
    if (column_ <= kColumns) return p;  // the run ended before column 80 was written
    if (wrap_) {                        // on at once to the next row
      column_ = 1;
      line_feed();
      if (p == end || kEndsRun[*p]) return p;
      continue;
    }
    // Wrap off: the cursor stays in column 80 and the rest of the run overwrites it.
    column_ = kColumns;
    const std::uint8_t* last = nullptr;
    for (; p < end && !kEndsRun[*p]; ++p) last = p;
    if (last) {
      if constexpr ((Paths & kRowCopy) != 0) {
        line_[2 * (kColumns - 1)] = *last;
        line_[2 * (kColumns - 1) + 1] = attr_;
      } else {
        screen_.put(kColumns, row_, Cell{*last, attr_});
      }
    }
    return p;
  }
}

template <unsigned Paths>
void PathsMachine<Paths>::line_feed() {
  moved_ = true;
  if (row_ < kRows) {
    ++row_;
    return;
  }
  flush_line();
  line_row_ = 0;
  screen_.scroll_up();
  blank_row_part(kRows, 1);  // the new row in the rendition, as the driver's erases are
}

template <unsigned Paths>
void PathsMachine<Paths>::load_line(int row) {
  flush_line();
  std::memcpy(line_.data(), screen_.bytes().data() + (row - 1) * kColumns * 2, kColumns * 2);
  line_row_ = row;
}

template <unsigned Paths>
void PathsMachine<Paths>::flush_line() {
  if (!line_changed_) return;
  screen_.restore({1, line_row_, kColumns, line_row_}, line_);
  line_changed_ = false;
}

template <unsigned Paths>
void PathsMachine<Paths>::blank_row_part(int row, int first_column) {
  flush_line();
  line_row_ = 0;
  const RowCells blanks(' ', attr_);
  const auto n = static_cast<std::size_t>(kColumns - first_column + 1);
  screen_.restore({first_column, row, kColumns, row}, std::span(blanks.bytes.data(), 2 * n));
}

template <unsigned Paths>
void PathsMachine<Paths>::erase_page() {
  flush_line();
  line_row_ = 0;
  PageBytes blank;
  for (int i = 0; i < kPageBytes; i += 2) {
    blank[i] = ' ';
    blank[i + 1] = attr_;
  }
  screen_.load(blank);
}

// --- sequences ------------------------------------------------------------------------

#if defined(__SSE2__)

// The bytes of the ESC [ sequence at `p` (just past the ESC) from the byte after "[" up to
// its final byte, zero-padded to 16, and their count: false unless the write holds 17 bytes
// and the parameter bytes (0x30-0x3F) end within 16. Whether the byte that ends them is a
// valid final byte is left to the parser: only sequences it accepted get cache entries.
inline bool sequence_key(const std::uint8_t* p, const std::uint8_t* end, __m128i& key, int& n) {
  if (end - p < 17 || *p != '[') return false;
  const __m128i bytes = load16(p + 1);
  const __m128i high_nibbles = _mm_and_si128(bytes, _mm_set1_epi8(static_cast<char>(0xF0)));
  const auto parameters =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(high_nibbles, _mm_set1_epi8(0x30))));
  if (parameters == 0xFFFF) return false;
  n = std::countr_one(parameters) + 1;
  key = _mm_and_si128(bytes, first_bytes(n));
  return true;
}

inline std::size_t cache_set(__m128i key) {
  // Folds the 16 bytes into 4, then takes the high bits of a multiplicative hash.
  __m128i folded = _mm_xor_si128(key, _mm_srli_si128(key, 9));
  folded = _mm_xor_si128(folded, _mm_srli_si128(folded, 3));
  const auto word = static_cast<std::uint32_t>(_mm_cvtsi128_si32(folded));
  return (word * 0x9E3779B1u) >> 26;
}

inline bool same_key(const std::uint8_t (&stored)[16], __m128i key) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(load16(stored), key)) == 0xFFFF;
}

#endif

template <unsigned Paths>
inline const std::uint8_t* PathsMachine<Paths>::cached(const std::uint8_t* p,
                                                       const std::uint8_t* end) {
#if defined(__SSE2__)
  __m128i key;
  int n;
  if (!sequence_key(p, end, key, n)) return nullptr;
  // Two ways per set, the newer first; chosen with a select, not a branch.
  const Effect* const ways = &cache_[2 * cache_set(key)];
  const bool in_first = same_key(ways[0].key.bytes, key);
  if (!(in_first | same_key(ways[1].key.bytes, key))) return nullptr;
  apply(in_first ? ways[0] : ways[1]);
  return p + 1 + n;
#else
  (void)p, (void)end;
  return nullptr;
#endif
}

template <unsigned Paths>
const std::uint8_t* PathsMachine<Paths>::escape(const std::uint8_t* p, const std::uint8_t* end) {
  state_ = State::escape;
  if (p == end || *p != '[') return p;
  if constexpr (!(Paths & kCsiNumbers)) {
    start_csi();
    return p + 1;
  }
  effect_ready_ = false;
  const std::uint8_t* after = csi_fast(p + 1, end);
#if defined(__SSE2__)
  if constexpr (!(Paths & kSequenceCache)) return after;
  __m128i key;
  int n;
  if (effect_ready_ && sequence_key(p, end, key, n) && after == p + 1 + n) {
    Effect* const ways = &cache_[2 * cache_set(key)];
    ways[1] = ways[0];
    ways[0] = last_effect_;
    store16(ways[0].key.bytes, key);
  }
#endif
  return after;
}

template <unsigned Paths>
void PathsMachine<Paths>::start_csi() {
  state_ = State::csi;
  params_[0] = kMissing;
  param_index_ = 0;
  csi_fresh_ = true;
  private_marker_ = false;
  malformed_ = false;
}

// The common case in one tight loop without branches inside: numbers, semicolons and a
// final byte. Whatever else comes, or the end of the write, leaves the sequence to the
// byte-at-a-time machine in exactly the state it would have reached itself.
template <unsigned Paths>
const std::uint8_t* PathsMachine<Paths>::csi_fast(const std::uint8_t* p, const std::uint8_t* end) {
  start_csi();
  int index = 0;
  int value = kMissing;
  const std::uint8_t* const first = p;
  for (; p < end; ++p) {
    const unsigned digit = static_cast<unsigned>(*p) - '0';
    const bool semicolon = *p == ';';
    if (digit > 9 && !semicolon) break;
    const int grown = std::min(kMaxValue, std::max(value, 0) * 10 + static_cast<int>(digit));
    params_[index] = value;  // the slot past the last takes the dropped ones
    index = std::min(index + static_cast<int>(semicolon), kMaxParams);
    value = semicolon ? kMissing : grown;
  }
  params_[index] = value;
  param_index_ = index;
  csi_fresh_ = p == first;
  if (p < end && *p >= 0x40 && *p <= 0x7E) {
    state_ = State::ground;
    dispatch_csi(*p);
    return p + 1;
  }
  return p;
}

template <unsigned Paths>
bool PathsMachine<Paths>::sequence_byte(std::uint8_t byte) {
  // Valid in every state: CAN and SUB abort the sequence, ESC starts a new one.
  if (byte == kCan || byte == kSub) {
    state_ = State::ground;
    return true;
  }
  if (byte == kEsc) {
    state_ = State::escape;
    return true;
  }
  if (state_ == State::escape) {
    if (byte == '[') {
      start_csi();
      return true;
    }
    // Any other escape sequence is unknown: a printable byte is dropped with the ESC, a
    // control or high byte is read again as itself.
    state_ = State::ground;
    return byte >= 0x20 && byte < 0x7F;
  }

  // CSI: parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, final byte 0x40-0x7E.
  const bool fresh = csi_fresh_;
  csi_fresh_ = false;
  if (byte >= '0' && byte <= '9') {
    if (param_index_ < kMaxParams) {
      int& v = params_[param_index_];
      v = std::min(kMaxValue, std::max(v, 0) * 10 + (byte - '0'));
    }
  } else if (byte == ';') {
    if (param_index_ < kMaxParams) params_[++param_index_] = kMissing;
  } else if ((byte == '?' || byte == '=') && fresh) {
    private_marker_ = true;
  } else if (byte >= 0x20 && byte <= 0x3F) {
    malformed_ = true;  // intermediates and misplaced markers: not a sequence we know
  } else if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::ground;
    if (!malformed_) dispatch_csi(byte);
  } else {
    state_ = State::ground;  // a byte no sequence can hold: drop the sequence, keep the byte
    return false;
  }
  return true;
}

template <unsigned Paths>
int PathsMachine<Paths>::param_count() const { return std::min(param_index_ + 1, kMaxParams); }

template <unsigned Paths>
int PathsMachine<Paths>::param(int i, int fallback) const {
  return i < param_count() && params_[i] != kMissing ? params_[i] : fallback;
}

template <unsigned Paths>
void PathsMachine<Paths>::dispatch_csi(std::uint8_t final_byte) {
  if (private_marker_) {
    // ESC [ ? 7 h / ESC [ ? 7 l: wrap at the right margin on / off.
    if (final_byte != 'h' && final_byte != 'l') return;
    for (int i = 0; i < param_count(); ++i)
      if (params_[i] == 7) wrap_ = final_byte == 'h';
    return;
  }
  switch (final_byte) {
    case 'm':  // ESC [ ... m: select graphic rendition
    case 'A':  // ESC [ n A: up
    case 'B':  // ESC [ n B: down
    case 'C':  // ESC [ n C: right
    case 'D':  // ESC [ n D: left
      last_effect_ = effect_of(final_byte);
      effect_ready_ = true;
      apply(last_effect_);
      return;
    case 'H':  // ESC [ row ; column H: cursor position
    case 'f':
      row_ = std::clamp(param(0, 1), 1, kRows);
      column_ = std::clamp(param(1, 1), 1, kColumns);
      break;
    case 'J':  // ESC [ 2 J: erase the page in the rendition, cursor home
      if (param(0, 0) != 2) return;
      erase_page();
      column_ = row_ = 1;
      break;
    case 'K':  // ESC [ K: erase from the cursor to the end of the line
      if (param(0, 0) != 0) return;
      blank_row_part(row_, column_);
      return;
    case 's':  // ESC [ s: save the cursor
      saved_column_ = column_;
      saved_row_ = row_;
      return;
    case 'u':  // ESC [ u: restore the saved cursor
      column_ = saved_column_;
      row_ = saved_row_;
      break;
    default:  // unknown, device status reports included: dropped
      return;
  }
  moved_ = true;
}

template <unsigned Paths>
typename PathsMachine<Paths>::Effect PathsMachine<Paths>::effect_of(std::uint8_t final_byte) const {
  Effect e;
  if (final_byte != 'm') {
    const int n = std::max(1, param(0, 1));  // 0 or none: one
    if (final_byte == 'A') {
      e.rows = static_cast<std::int16_t>(-n);
    } else if (final_byte == 'B') {
      e.rows = static_cast<std::int16_t>(n);
    } else if (final_byte == 'C') {
      e.columns = static_cast<std::int16_t>(n);
    } else {  // D
      e.columns = static_cast<std::int16_t>(-n);
    }
    return e;
  }
  // Parameters left to right, each setting one field of the attribute: the foreground's
  // colour (bits 0-2), its brightness (bit 3), the background (bits 4-6). A missing
  // parameter means 0; other numbers change nothing.
  const auto set_field = [&](int field, int value) {
    e.keep = static_cast<std::uint8_t>(e.keep & ~field);
    e.set = static_cast<std::uint8_t>((e.set & ~field) | value);
  };
  for (int i = 0; i < param_count(); ++i) {
    const int p = std::max(params_[i], 0);
    if (p == 0) {
      set_field(0x7F, attribute(7, 0));
    } else if (p == 1) {
      set_field(0x08, 0x08);
    } else if (p >= 30 && p <= 37) {
      set_field(0x07, kPcColour[p - 30]);
    } else if (p >= 40 && p <= 47) {
      set_field(0x70, kPcColour[p - 40] << 4);
    }
  }
  return e;
}

// Without branches: renditions and moves come in no order a predictor could learn.
template <unsigned Paths>
inline void PathsMachine<Paths>::apply(const Effect& e) {
  attr_ = static_cast<std::uint8_t>((attr_ & e.keep) | e.set);
  column_ = std::clamp(column_ + e.columns, 1, kColumns);
  row_ = std::clamp(row_ + e.rows, 1, kRows);
  moved_ = moved_ || (e.columns | e.rows) != 0;
}

}  // namespace console::ansi_detail
