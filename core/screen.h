// The emulated colour text page: 80x25 cells of (code page 437 byte, attribute), the cursor
// and the current colours. It is the single source of truth for what is shown; hosts only
// read it. Positions are (column, row), 1-based.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace console {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kPageBytes = kColumns * kRows * 2;  // 4000

using PageBytes = std::array<std::uint8_t, kPageBytes>;

// Attribute byte: foreground in bits 0-3, background in bits 4-6 (bit 7, blink, never set).
constexpr std::uint8_t attribute(int foreground, int background) {
  return static_cast<std::uint8_t>(((background & 7) << 4) | (foreground & 15));
}
constexpr int foreground_of(std::uint8_t attr) { return attr & 15; }
constexpr int background_of(std::uint8_t attr) { return (attr >> 4) & 7; }

struct Cell {
  std::uint8_t glyph = ' ';
  std::uint8_t attr = attribute(7, 0);
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The hardware cursor. Scan lines 0 (top of the cell) to 7 (bottom); the PC default is 6-7.
struct Cursor {
  int column = 1;
  int row = 1;
  bool visible = true;
  int top = 6;
  int bottom = 7;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

// A rectangle of cells, corners included.
struct Rect {
  int left, top, right, bottom;
  bool inside_page() const {
    return 1 <= left && left <= right && right <= kColumns && 1 <= top && top <= bottom &&
           bottom <= kRows;
  }
  int cells() const { return (right - left + 1) * (bottom - top + 1); }
};

// How a write reaches column 80. Deferred: the cursor stays on column 80 and the wrap
// happens only when the next glyph comes, so an 80-glyph line and its line end leave no
// empty row. Immediate: the cursor goes to column 1 of the next row at once.
enum class Wrap { deferred, immediate };

// The columns of a row written since the page's marks were last cleared, first to last
// (0, 0: none).
struct RowMark {
  std::uint8_t first = 0, last = 0;
  bool empty() const { return first == 0; }
};

class Screen {
 public:
  Screen();

  // The page as video memory holds it: 2 bytes a cell, row by row from (1, 1).
  const PageBytes& bytes() const { return cells_; }
  // The cells of `row` (1-25), 2 bytes each. Pre: the row is on the page.
  std::span<const std::uint8_t, kColumns * 2> row_bytes(int row) const {
    return std::span<const std::uint8_t, kColumns * 2>(row_data(row), kColumns * 2);
  }
  Cell at(int column, int row) const;
  void put(int column, int row, Cell cell);  // Pre: the position is on the page.

  const Cursor& cursor() const { return cursor_; }
  // Moves the cursor; a position off the page is ignored. Clears a pending deferred wrap.
  void move_to(int column, int row);
  void set_cursor_visible(bool visible) {
    if (visible != cursor_.visible) mark_cursor();
    cursor_.visible = visible;
  }
  void set_cursor_shape(int top, int bottom);

  std::uint8_t colors() const { return attr_; }
  void set_colors(std::uint8_t attr) { attr_ = attr & 0x7F; }
  // 0-15; the background stays.
  void set_foreground(int foreground) { attr_ = attribute(foreground, background_of(attr_)); }
  // 0-7; the foreground stays.
  void set_background(int background) { attr_ = attribute(foreground_of(attr_), background); }

  Wrap wrap() const { return wrap_; }
  void set_wrap(Wrap wrap) { wrap_ = wrap; }

  // Blanks in the current colours, cursor to (1, 1).
  void clear();
  // Writes bytes at the cursor in the current colours: 7 rings the bell (counted in
  // bells()), 8 moves left (not past column 1), 10 moves down, 13 to column 1, every other
  // byte is a glyph. Past row 25 the page scrolls.
  void write(std::string_view bytes);
  // Writes one glyph in the given attribute, control bytes included (typed answers show this
  // way), and advances under the current wrap rule, or under `rule` (the ANSI driver wraps on
  // its own terms).
  void write_glyph(std::uint8_t glyph, std::uint8_t attr) { write_glyph(glyph, attr, wrap_); }
  void write_glyph(std::uint8_t glyph, std::uint8_t attr, Wrap rule);
  // Column 1 of the next row, scrolling past row 25.
  void line_end();
  // One row down, same column, scrolling past row 25.
  void line_feed();
  // Moves every row up one; row 25 becomes blanks in the current colours, or in `attr`.
  void scroll_up() { scroll_up(attr_); }
  void scroll_up(std::uint8_t attr);
  // `glyphs` from (column, row) on in `attr`. Pre: they fit in the row. The cursor stays.
  void put_run(int column, int row, std::span<const std::uint8_t> glyphs, std::uint8_t attr);
  // Blanks in `attr` over `r`; nothing happens unless `r` is inside the page. The cursor stays.
  void blank(const Rect& r, std::uint8_t attr);

  // Cells of `r`, row by row, 2 bytes a cell; empty when `r` is not inside the page.
  std::vector<std::uint8_t> save(const Rect& r) const;
  // Puts saved cells back; nothing happens unless `r` is inside the page and `cells` holds
  // exactly its cells. The cursor stays.
  void restore(const Rect& r, std::span<const std::uint8_t> cells);
  // Copies a stored 4000-byte screen onto the page in one move; cursor and colours stay.
  void load(std::span<const std::uint8_t, kPageBytes> stored);

  // Bells rung by byte 7 since construction; the console turns them into host beeps.
  unsigned bells() const { return bells_; }
  // What the page's own writes changed since clear_marks(): whether any cell or the cursor
  // did (a page with nothing marked needs no new picture); the marked rows as bits (row 1
  // in bit 0); and which columns of `row` (1-25) were written (a single cell written with
  // what it held is not marked). A host that draws only what changed reads them; the
  // console clears them once the page is presented. A copy keeps them. Pre: the row is on
  // the page.
  bool marked() const { return marked_; }
  std::uint32_t marked_rows() const { return marked_rows_; }
  RowMark mark(int row) const { return marks_[row - 1]; }
  void clear_marks() {
    marks_.fill({});
    marked_rows_ = 0;
    marked_ = false;
  }

  // Text of `row` from `first` to `last` column as raw code page 437 bytes (for tests and
  // golden dumps).
  std::string row_text(int row, int first = 1, int last = kColumns) const;

 private:
  // Writes the glyphs at the start of `bytes` that stay on the cursor's row short of
  // column 80, in the current colours; how many.
  std::size_t glyph_run(std::string_view bytes);
  void mark_cursor() { marked_ = true; }
  void mark_cells(int row, int first, int last) {
    RowMark& m = marks_[row - 1];
    if (m.empty() || first < m.first) m.first = static_cast<std::uint8_t>(first);
    if (last > m.last) m.last = static_cast<std::uint8_t>(last);
    marked_rows_ |= 1u << (row - 1);
    marked_ = true;
  }
  void mark_rows(int first, int last) {
    for (int row = first; row <= last; ++row) marks_[row - 1] = {1, kColumns};
    marked_rows_ |= ((1u << (last - first + 1)) - 1) << (first - 1);
    marked_ = true;
  }
  std::uint8_t* row_data(int row) { return cells_.data() + (row - 1) * kColumns * 2; }
  const std::uint8_t* row_data(int row) const { return cells_.data() + (row - 1) * kColumns * 2; }

  PageBytes cells_{};
  Cursor cursor_{};
  std::uint8_t attr_ = attribute(7, 0);
  Wrap wrap_ = Wrap::immediate;
  bool wrap_pending_ = false;  // deferred wrap: a glyph stands in column 80
  unsigned bells_ = 0;
  std::array<RowMark, kRows> marks_{};
  std::uint32_t marked_rows_ = 0;
  bool marked_ = false;  // a cell or the cursor changed
};

// The page as 25 lines of UTF-8 text (code page 437 glyphs): golden comparisons, the web
// page's text.
std::string dump_text(const Screen& screen);
// The page's colours, one character a cell, in lines aligned with dump_text's: 25 lines of
// foregrounds as hex digits 0-F, then 25 lines of backgrounds as digits 0-7.
std::string dump_colors(const Screen& screen);

}  // namespace console
