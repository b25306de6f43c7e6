// The ANSI console driver. Ground state takes runs of plain glyphs in one step (found with
// a table of the three bytes that end a run); the escape and CSI states take one byte at a
// time. Besides the sequences in the header it knows ESC [ K (erase to the end of the
// line) and ESC [ s / ESC [ u (save and restore the cursor), as ANSI consoles have them.
// Anything else, device status queries included, is dropped and never answered.
#include "ansi.h"

#include <algorithm>
#include <span>

namespace console {
namespace {

constexpr std::uint8_t kEsc = 0x1B, kCan = 0x18, kSub = 0x1A, kCr = 0x0D, kLf = 0x0A;

// Bytes that end a run of glyphs in ground state.
constexpr std::array<bool, 256> kEndsRun = [] {
  std::array<bool, 256> t{};
  t[kEsc] = t[kCr] = t[kLf] = true;
  return t;
}();

// SGR colour numbers count red, green, blue as bits 0-2; the PC's attribute counts blue,
// green, red.
constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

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

}  // namespace

std::uint8_t AnsiDriver::rendition() const { return attr_; }

void AnsiDriver::write(std::string_view bytes) {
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
    const auto* run = p;
    while (p < end && !kEndsRun[*p]) ++p;
    if (p != run) glyphs(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    switch (*p++) {
      case kEsc:
        state_ = State::escape;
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
  if (moved_) screen_.move_to(column_, row_);
}

void AnsiDriver::glyphs(const std::uint8_t* run, std::size_t n) {
  std::array<std::uint8_t, kColumns * 2> cells;
  moved_ = true;
  while (n > 0) {
    const auto room = static_cast<std::size_t>(kColumns - column_ + 1);
    const std::size_t k = std::min(n, room);
    for (std::size_t i = 0; i < k; ++i) {
      cells[2 * i] = run[i];
      cells[2 * i + 1] = attr_;
    }
    const int last = column_ + static_cast<int>(k) - 1;
    screen_.restore({column_, row_, last, row_}, std::span(cells.data(), 2 * k));
    run += k;
    n -= k;
    if (k < room) {
      column_ = last + 1;
      return;
    }
    // A glyph went into column 80.
    if (wrap_) {
      column_ = 1;
      line_feed();
    } else {  // wrap off: the cursor stays; the rest overwrite column 80, the last shows
      column_ = kColumns;
      if (n > 0) screen_.put(kColumns, row_, Cell{run[n - 1], attr_});
      return;
    }
  }
}

void AnsiDriver::line_feed() {
  moved_ = true;
  if (row_ < kRows) {
    ++row_;
    return;
  }
  screen_.scroll_up();
  blank_row_part(kRows, 1);
}

void AnsiDriver::blank_row_part(int row, int first_column) {
  const RowCells blanks(' ', attr_);
  const auto n = static_cast<std::size_t>(kColumns - first_column + 1);
  screen_.restore({first_column, row, kColumns, row}, std::span(blanks.bytes.data(), 2 * n));
}

bool AnsiDriver::sequence_byte(std::uint8_t byte) {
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
      state_ = State::csi;
      params_.fill(kMissing);
      param_index_ = 0;
      csi_fresh_ = true;
      private_marker_ = false;
      malformed_ = false;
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
      v = std::min(kMaxValue, (v == kMissing ? 0 : v) * 10 + (byte - '0'));
    }
  } else if (byte == ';') {
    if (param_index_ < kMaxParams) ++param_index_;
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

int AnsiDriver::param(int i, int fallback) const {
  const int count = std::min(param_index_ + 1, kMaxParams);
  return i < count && params_[i] != kMissing ? params_[i] : fallback;
}

void AnsiDriver::dispatch_csi(std::uint8_t final_byte) {
  if (private_marker_) {
    // ESC [ ? 7 h / ESC [ ? 7 l: wrap at the right margin on / off.
    if (final_byte != 'h' && final_byte != 'l') return;
    const int count = std::min(param_index_ + 1, kMaxParams);
    for (int i = 0; i < count; ++i)
      if (params_[i] == 7) wrap_ = final_byte == 'h';
    return;
  }
  const int n = std::max(1, param(0, 1));  // a move of 0 or nothing moves one
  switch (final_byte) {
    case 'H':  // ESC [ row ; column H: cursor position
    case 'f':
      row_ = std::clamp(param(0, 1), 1, kRows);
      column_ = std::clamp(param(1, 1), 1, kColumns);
      break;
    case 'A':  // ESC [ n A: up
      row_ = std::max(1, row_ - n);
      break;
    case 'B':  // ESC [ n B: down
      row_ = std::min(kRows, row_ + n);
      break;
    case 'C':  // ESC [ n C: right
      column_ = std::min(kColumns, column_ + n);
      break;
    case 'D':  // ESC [ n D: left
      column_ = std::max(1, column_ - n);
      break;
    case 'J':  // ESC [ 2 J: erase the page in the rendition, cursor home
      if (param(0, 0) != 2) return;
      for (int row = 1; row <= kRows; ++row) blank_row_part(row, 1);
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
    case 'm':  // ESC [ ... m: select graphic rendition
      select_rendition();
      return;
    default:  // unknown, device status reports included: dropped
      return;
  }
  moved_ = true;
}

void AnsiDriver::select_rendition() {
  const int count = std::min(param_index_ + 1, kMaxParams);
  for (int i = 0; i < count; ++i) {
    const int p = params_[i] == kMissing ? 0 : params_[i];
    if (p == 0) {
      fg_ = 7;
      bg_ = 0;
      bright_ = false;
    } else if (p == 1) {
      bright_ = true;
    } else if (p >= 30 && p <= 37) {
      fg_ = kPcColour[p - 30];
    } else if (p >= 40 && p <= 47) {
      bg_ = kPcColour[p - 40];
    }  // other renditions are not supported and change nothing
  }
  attr_ = attribute(fg_ | (bright_ ? 8 : 0), bg_);
}

}  // namespace console
