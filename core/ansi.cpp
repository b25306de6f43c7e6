// The ANSI console driver. Besides the sequences in the header it knows ESC [ K (erase to
// the end of the line) and ESC [ s / ESC [ u (save and restore the cursor), as ANSI consoles
// have them; anything else, device status queries included, is dropped and never answered.
#include "ansi.h"

#include <algorithm>
#include <cstddef>

namespace console {
namespace {

constexpr std::uint8_t kEsc = 0x1B, kCan = 0x18, kSub = 0x1A, kCr = 0x0D, kLf = 0x0A;

// Bytes that end a run of glyphs in ground state.
constexpr bool ends_run(std::uint8_t byte) { return byte == kEsc || byte == kCr || byte == kLf; }

// SGR colour numbers count red, green, blue as bits 0-2; the PC's attribute counts blue,
// green, red.
constexpr std::uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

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
    switch (*p) {
      case kEsc:
        state_ = State::escape;
        ++p;
        break;
      case kCr:
        column_ = 1;
        moved_ = true;
        ++p;
        break;
      case kLf:
        line_feed();
        ++p;
        break;
      default:
        p = glyphs(p, end);
    }
  }
  if (moved_) screen_.move_to(column_, row_);
}

const std::uint8_t* AnsiDriver::glyphs(const std::uint8_t* p, const std::uint8_t* end) {
  moved_ = true;
  if (!runs_) {
    screen_.put(column_, row_, Cell{*p, attr_});
    if (column_ < kColumns) {
      ++column_;
    } else if (wrap_) {  // on at once to the next row
      column_ = 1;
      line_feed();
    }  // wrap off: the cursor stays in column 80 and the next glyph overwrites it
    return p + 1;
  }
  // The run up to the first byte that ends it or the end of the row, whichever comes first.
  const std::ptrdiff_t room = std::min<std::ptrdiff_t>(end - p, kColumns - column_ + 1);
  const std::uint8_t* q = p;
  while (q < p + room && !ends_run(*q)) ++q;
  const int n = static_cast<int>(q - p);
  screen_.put_run(column_, row_, std::span(p, static_cast<std::size_t>(n)), attr_);
  column_ += n;
  if (column_ > kColumns) {
    if (wrap_) {
      column_ = 1;
      line_feed();
    } else {
      // Wrap off: the cursor stays in column 80 and the rest of the run overwrites it.
      column_ = kColumns;
      const std::uint8_t* last = nullptr;
      for (; q < end && !ends_run(*q); ++q) last = q;
      if (last != nullptr) screen_.put(kColumns, row_, Cell{*last, attr_});
    }
  }
  return q;
}

void AnsiDriver::line_feed() {
  moved_ = true;
  if (row_ < kRows) {
    ++row_;
    return;
  }
  screen_.scroll_up(attr_);  // the new row in the rendition, as the driver's erases are
}

void AnsiDriver::start_csi() {
  state_ = State::csi;
  params_[0] = kMissing;
  param_index_ = 0;
  csi_fresh_ = true;
  private_marker_ = false;
  malformed_ = false;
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
    if (param_index_ < kMaxParams && ++param_index_ < kMaxParams) params_[param_index_] = kMissing;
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

int AnsiDriver::param_count() const { return std::min(param_index_ + 1, kMaxParams); }

int AnsiDriver::param(int i, int fallback) const {
  return i < param_count() && params_[i] != kMissing ? params_[i] : fallback;
}

void AnsiDriver::dispatch_csi(std::uint8_t final_byte) {
  if (private_marker_) {
    // ESC [ ? 7 h / ESC [ ? 7 l: wrap at the right margin on / off.
    if (final_byte != 'h' && final_byte != 'l') return;
    for (int i = 0; i < param_count(); ++i)
      if (params_[i] == 7) wrap_ = final_byte == 'h';
    return;
  }
  const int count = std::max(1, param(0, 1));  // a move of 0 or none: one
  switch (final_byte) {
    case 'm':  // ESC [ ... m: select graphic rendition
      set_rendition();
      return;
    case 'A':  // ESC [ n A: up
      row_ = std::max(1, row_ - count);
      break;
    case 'B':  // ESC [ n B: down
      row_ = std::min(kRows, row_ + count);
      break;
    case 'C':  // ESC [ n C: right
      column_ = std::min(kColumns, column_ + count);
      break;
    case 'D':  // ESC [ n D: left
      column_ = std::max(1, column_ - count);
      break;
    case 'H':  // ESC [ row ; column H: cursor position
    case 'f':
      row_ = std::clamp(param(0, 1), 1, kRows);
      column_ = std::clamp(param(1, 1), 1, kColumns);
      break;
    case 'J':  // ESC [ 2 J: erase the page in the rendition, cursor home
      if (param(0, 0) != 2) return;
      screen_.blank({1, 1, kColumns, kRows}, attr_);
      column_ = row_ = 1;
      break;
    case 'K':  // ESC [ K: erase from the cursor to the end of the line
      if (param(0, 0) != 0) return;
      screen_.blank({column_, row_, kColumns, row_}, attr_);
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

// Parameters left to right, each setting one field of the attribute: the foreground's
// colour (bits 0-2), its brightness (bit 3), the background (bits 4-6). A missing
// parameter means 0; other numbers change nothing.
void AnsiDriver::set_rendition() {
  for (int i = 0; i < param_count(); ++i) {
    const int p = std::max(params_[i], 0);
    if (p == 0) {
      attr_ = attribute(7, 0);
    } else if (p == 1) {
      attr_ |= 0x08;
    } else if (p >= 30 && p <= 37) {
      attr_ = static_cast<std::uint8_t>((attr_ & ~0x07) | kPcColour[p - 30]);
    } else if (p >= 40 && p <= 47) {
      attr_ = static_cast<std::uint8_t>((attr_ & ~0x70) | (kPcColour[p - 40] << 4));
    }
  }
}

}  // namespace console
