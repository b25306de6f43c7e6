/*
 * Holds the text page as pairs of glyph and attribute bytes, together with the cursor and the
 * marks of what changed. Text enters through write(), which acts on control bytes, copies plain
 * runs in one pass and leaves column 80 to write_glyph(), where the wrap rule applies and the page
 * may scroll. Code that changes cells must also mark them, as the host relies on the marks to know
 * what to draw. Columns and rows count from 1. Rectangles are checked against the page, but single
 * cells and runs are not, so callers must keep those on it.
 */
#include "screen.h"

#include <algorithm>
#include <cstring>

#include "cp437.h"

namespace console {
namespace {

constexpr int kRowBytes = kColumns * 2;
// The bytes write() acts on rather than showing: bell, backspace, line feed, carriage return.
constexpr unsigned kControls = (1u << 7) | (1u << 8) | (1u << 10) | (1u << 13);

constexpr bool on_page(int column, int row) {
  return 1 <= column && column <= kColumns && 1 <= row && row <= kRows;
}

void fill(std::uint8_t* cell, int count, std::uint8_t attr) {
  for (int i = 0; i < count; ++i) {
    *cell++ = ' ';
    *cell++ = attr;
  }
}

}  // namespace

Screen::Screen() { clear(); }  // a new page: all of it is still to be shown

Cell Screen::at(int column, int row) const {
  const std::uint8_t* cell = row_data(row) + (column - 1) * 2;
  return {cell[0], cell[1]};
}

void Screen::put(int column, int row, Cell cell) {
  std::uint8_t* at = row_data(row) + (column - 1) * 2;
  // A cell written over with what it holds is no change (a field drawn again in full).
  if (at[0] == cell.glyph && at[1] == cell.attr) return;
  at[0] = cell.glyph;
  at[1] = cell.attr;
  mark_cells(row, column, column);
}

// A target off the page changes nothing, not even a pending wrap; a valid one cancels the wrap,
// even when the cursor stays where it is.
void Screen::move_to(int column, int row) {
  if (!on_page(column, row)) return;
  cursor_.column = column;
  cursor_.row = row;
  wrap_pending_ = false;
  mark_cursor();
}

void Screen::set_cursor_shape(int top, int bottom) {
  cursor_.top = top;
  cursor_.bottom = bottom;
  mark_cursor();
}

void Screen::clear() {
  fill(cells_.data(), kColumns * kRows, attr_);
  move_to(1, 1);
  mark_rows(1, kRows);
}

void Screen::scroll_up(std::uint8_t attr) {
  // Source and destination overlap by all but one row, which memmove allows and memcpy does not.
  std::memmove(row_data(1), row_data(2), (kRows - 1) * kRowBytes);
  fill(row_data(kRows), kColumns, attr);
  mark_rows(1, kRows);
}

// The run must fit in its row, as nothing here wraps or clips it.
void Screen::put_run(int column, int row, std::span<const std::uint8_t> glyphs, std::uint8_t attr) {
  std::uint8_t* cell = row_data(row) + (column - 1) * 2;
  for (const std::uint8_t glyph : glyphs) {
    *cell++ = glyph;
    *cell++ = attr;
  }
  if (!glyphs.empty()) mark_cells(row, column, column + static_cast<int>(glyphs.size()) - 1);
}

void Screen::blank(const Rect& r, std::uint8_t attr) {
  if (!r.inside_page()) return;
  for (int row = r.top; row <= r.bottom; ++row) {
    fill(row_data(row) + (r.left - 1) * 2, r.right - r.left + 1, attr);
    mark_cells(row, r.left, r.right);
  }
}

void Screen::line_feed() {
  if (cursor_.row == kRows) scroll_up();
  // On the last row the page has just scrolled, so the cursor keeps its row instead of moving
  // down.
  move_to(cursor_.column, std::min(cursor_.row + 1, kRows));
}

void Screen::line_end() {
  // A pending wrap is dropped by the move inside line_feed(), so a full row followed by a line end
  // advances one row, not two.
  cursor_.column = 1;
  line_feed();
}

void Screen::write_glyph(std::uint8_t glyph, std::uint8_t attr, Wrap rule) {
  // A deferred wrap is carried out only now, when another glyph needs the room: after column 80 of
  // row 5, the next one goes to column 1 of row 6.
  if (wrap_pending_) line_end();
  put(cursor_.column, cursor_.row, {glyph, attr});
  mark_cursor();
  if (cursor_.column < kColumns) {
    ++cursor_.column;
  } else if (rule == Wrap::immediate) {
    line_end();
  } else {
    wrap_pending_ = true;
  }
}

void Screen::write(std::string_view bytes) {
  // The loop has no step of its own, since a run advances by its whole length and a single byte by
  // one.
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    switch (byte) {
      case 7:  // bell
        ++bells_;
        break;
      case 8:  // back one column, never past column 1
        move_to(std::max(cursor_.column - 1, 1), cursor_.row);
        break;
      case 10:  // down one row, same column
        line_feed();
        break;
      case 13:  // column 1
        move_to(1, cursor_.row);
        break;
      default:
        // Control bytes are handled above, so 0 here means column 80 or a pending wrap, and
        // write_glyph() must take the byte.
        if (const std::size_t n = glyph_run(bytes.substr(i)); n > 0) {
          i += n;
          continue;
        }
        write_glyph(byte, attr_, wrap_);
    }
    ++i;
  }
}

std::size_t Screen::glyph_run(std::string_view bytes) {
  // The glyphs that fit before column 80 (whose write follows the wrap rule) in one pass:
  // what most output is, a line's text.
  if (wrap_pending_) return 0;
  // At column 78 there is room for two glyphs, in 78 and 79; the cursor then stands on 80.
  const std::size_t room = std::min<std::size_t>(kColumns - cursor_.column, bytes.size());
  std::uint8_t* cell = row_data(cursor_.row) + (cursor_.column - 1) * 2;
  int first = 0, last = 0;  // the changed columns
  std::size_t n = 0;
  for (; n < room; ++n, cell += 2) {
    const auto glyph = static_cast<std::uint8_t>(bytes[n]);
    // The comparison comes first because shifting by the width of the mask or more would be
    // undefined.
    if (glyph <= 13 && ((kControls >> glyph) & 1) != 0) break;
    // Cells that already match are skipped, so the mark runs from the first changed column to the
    // last. Columns start at 1, which lets 0 stand for no change.
    if (cell[0] == glyph && cell[1] == attr_) continue;
    cell[0] = glyph;
    cell[1] = attr_;
    last = cursor_.column + static_cast<int>(n);
    if (first == 0) first = last;
  }
  if (first != 0) mark_cells(cursor_.row, first, last);
  if (n > 0) mark_cursor();
  cursor_.column += static_cast<int>(n);
  return n;
}

std::vector<std::uint8_t> Screen::save(const Rect& r) const {
  std::vector<std::uint8_t> cells;
  if (!r.inside_page()) return cells;
  const int width = (r.right - r.left + 1) * 2;
  cells.reserve(static_cast<std::size_t>(r.cells()) * 2);
  for (int row = r.top; row <= r.bottom; ++row) {
    const auto* from = row_data(row) + (r.left - 1) * 2;
    cells.insert(cells.end(), from, from + width);
  }
  return cells;
}

void Screen::restore(const Rect& r, std::span<const std::uint8_t> cells) {
  // Bytes of the wrong length are refused whole, so the empty result of a save() off the page
  // restores nothing.
  if (!r.inside_page() || cells.size() != static_cast<std::size_t>(r.cells()) * 2) return;
  const int width = (r.right - r.left + 1) * 2;
  const auto* from = cells.data();
  for (int row = r.top; row <= r.bottom; ++row, from += width) {
    std::memcpy(row_data(row) + (r.left - 1) * 2, from, width);
    mark_cells(row, r.left, r.right);
  }
}

// Replaces the cells only; the cursor, the current colours and a pending wrap stay as they were.
void Screen::load(std::span<const std::uint8_t, kPageBytes> stored) {
  std::copy(stored.begin(), stored.end(), cells_.begin());
  mark_rows(1, kRows);
}

std::string Screen::row_text(int row, int first, int last) const {
  std::string text;
  if (row < 1 || row > kRows) return text;
  // Columns off the page are cut away, not padded, so the text can be shorter than the range asked
  // for.
  first = std::max(first, 1);
  last = std::min(last, kColumns);
  const std::uint8_t* cells = row_data(row);
  for (int column = first; column <= last; ++column) {
    text.push_back(static_cast<char>(cells[(column - 1) * 2]));
  }
  return text;
}

std::string dump_text(const Screen& screen) {
  std::string text;
  // Room for the longest case, three UTF-8 bytes a glyph and a newline for each row.
  text.reserve(kRows * (kColumns * 3 + 1));
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      text += cp437_utf8(screen.at(column, row).glyph);
    }
    text += '\n';
  }
  return text;
}

std::string dump_colors(const Screen& screen) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * kRows * (kColumns + 1));
  // Writes the whole page twice, one hex digit a cell: first all foregrounds, then all
  // backgrounds.
  for (const auto part : {&foreground_of, &background_of}) {
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        text += kHex[part(screen.at(column, row).attr)];
      }
      text += '\n';
    }
  }
  return text;
}

}  // namespace console
