#include "screen.h"

#include <algorithm>
#include <cstring>

namespace console {
namespace {

constexpr int offset(int column, int row) { return ((row - 1) * kColumns + (column - 1)) * 2; }
constexpr bool on_page(int column, int row) {
  return 1 <= column && column <= kColumns && 1 <= row && row <= kRows;
}

}  // namespace

Screen::Screen() {
  for (int i = 0; i < kPageBytes; i += 2) {
    bytes_[i] = ' ';
    bytes_[i + 1] = attr_;
  }
}

Cell Screen::at(int column, int row) const {
  const int o = offset(column, row);
  return {bytes_[o], bytes_[o + 1]};
}

void Screen::put(int column, int row, Cell cell) {
  const int o = offset(column, row);
  bytes_[o] = cell.glyph;
  bytes_[o + 1] = cell.attr;
  touch();
}

void Screen::move_to(int column, int row) {
  if (!on_page(column, row)) return;
  cursor_.column = column;
  cursor_.row = row;
  wrap_pending_ = false;
  touch();
}

void Screen::set_cursor_shape(int top, int bottom) {
  cursor_.top = top;
  cursor_.bottom = bottom;
  touch();
}

void Screen::set_foreground(int foreground) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (foreground & 15));
}

void Screen::set_background(int background) {
  attr_ = static_cast<std::uint8_t>(((background & 7) << 4) | (attr_ & 15));
}

void Screen::clear() {
  for (int i = 0; i < kPageBytes; i += 2) {
    bytes_[i] = ' ';
    bytes_[i + 1] = attr_;
  }
  cursor_.column = 1;
  cursor_.row = 1;
  wrap_pending_ = false;
  touch();
}

void Screen::scroll_up() {
  std::memmove(bytes_.data(), bytes_.data() + kColumns * 2, (kRows - 1) * kColumns * 2);
  for (int i = (kRows - 1) * kColumns * 2; i < kPageBytes; i += 2) {
    bytes_[i] = ' ';
    bytes_[i + 1] = attr_;
  }
  touch();
}

void Screen::line_feed() {
  wrap_pending_ = false;
  if (cursor_.row == kRows) {
    scroll_up();
  } else {
    ++cursor_.row;
  }
  touch();
}

void Screen::line_end() {
  cursor_.column = 1;
  line_feed();
}

void Screen::write_glyph(std::uint8_t glyph, std::uint8_t attr, Wrap rule) {
  if (wrap_pending_) line_end();
  const int o = offset(cursor_.column, cursor_.row);
  bytes_[o] = glyph;
  bytes_[o + 1] = attr;
  if (cursor_.column < kColumns) {
    ++cursor_.column;
  } else if (rule == Wrap::immediate) {
    line_end();
  } else {
    wrap_pending_ = true;
  }
  touch();
}

void Screen::write(std::string_view bytes) {
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (byte) {
      case 7:  // bell
        ++bells_;
        break;
      case 8:  // back one column, never past column 1
        wrap_pending_ = false;
        if (cursor_.column > 1) --cursor_.column;
        touch();
        break;
      case 10:  // down one row, same column
        line_feed();
        break;
      case 13:  // column 1
        wrap_pending_ = false;
        cursor_.column = 1;
        touch();
        break;
      default:
        write_glyph(byte, attr_, wrap_);
    }
  }
}

std::vector<std::uint8_t> Screen::save(const Rect& r) const {
  std::vector<std::uint8_t> cells;
  if (!r.inside_page()) return cells;
  const int width = (r.right - r.left + 1) * 2;
  cells.reserve(static_cast<std::size_t>(r.cells()) * 2);
  for (int row = r.top; row <= r.bottom; ++row) {
    const auto* from = bytes_.data() + offset(r.left, row);
    cells.insert(cells.end(), from, from + width);
  }
  return cells;
}

void Screen::restore(const Rect& r, std::span<const std::uint8_t> cells) {
  if (!r.inside_page() || cells.size() != static_cast<std::size_t>(r.cells()) * 2) return;
  const int width = (r.right - r.left + 1) * 2;
  const auto* from = cells.data();
  for (int row = r.top; row <= r.bottom; ++row, from += width) {
    std::memcpy(bytes_.data() + offset(r.left, row), from, width);
  }
  touch();
}

void Screen::load(std::span<const std::uint8_t, kPageBytes> stored) {
  std::copy(stored.begin(), stored.end(), bytes_.begin());
  touch();
}

std::string Screen::row_text(int row, int first, int last) const {
  std::string text;
  if (row < 1 || row > kRows) return text;
  first = std::max(first, 1);
  last = std::min(last, kColumns);
  for (int column = first; column <= last; ++column) {
    text.push_back(static_cast<char>(bytes_[offset(column, row)]));
  }
  return text;
}

}  // namespace console
