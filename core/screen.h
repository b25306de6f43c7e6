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

// A number that tells one page from every other alive or gone: a copy, or a page assigned
// to, gets a new one, so that whoever kept track of the original's changes takes it as new.
class PageSerial {
 public:
  PageSerial() : value_(next()) {}
  PageSerial(const PageSerial&) : value_(next()) {}
  PageSerial& operator=(const PageSerial&) {
    value_ = next();
    return *this;
  }
  std::uint64_t value() const { return value_; }
  // Takes `other`'s number: for a page that mirrors another (Screen::mirror).
  void take(const PageSerial& other) { value_ = other.value_; }

 private:
  static std::uint64_t next();
  std::uint64_t value_;
};

class Screen {
 public:
  Screen();

  // The page as video memory holds it: 2 bytes a cell, row by row from (1, 1).
  const PageBytes& bytes() const;
  // The cells of `row` (1-25), 2 bytes each. Pre: the row is on the page.
  std::span<const std::uint8_t, kColumns * 2> row_bytes(int row) const {
    return std::span<const std::uint8_t, kColumns * 2>(row_data(row), kColumns * 2);
  }
  Cell at(int column, int row) const;
  void put(int column, int row, Cell cell);  // Pre: the position is on the page.

  const Cursor& cursor() const { return cursor_; }
  // Moves the cursor; a position off the page is ignored. Clears a pending deferred wrap.
  void move_to(int column, int row);
  void set_cursor_visible(bool visible) { cursor_.visible = visible; }
  void set_cursor_shape(int top, int bottom);

  std::uint8_t colors() const { return attr_; }
  void set_colors(std::uint8_t attr) { attr_ = attr & 0x7F; }
  void set_foreground(int foreground);  // 0-15; the background stays
  void set_background(int background);  // 0-7; the foreground stays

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

  // Becomes `page` as it stands, its serial included: to a reader of row_changed() this is
  // `page`, so a frame of it visits only the rows changed since that reader's last frame of
  // either (a plain copy is a new page, seen whole). For a page kept only to be shown, such
  // as a host's last page: a mirror changed on its own would mislead those readers.
  void mirror(const Screen& page) {
    *this = page;
    serial_.take(page.serial_);
  }

  // Bells rung by byte 7 since construction; the console turns them into host beeps.
  unsigned bells() const { return bells_; }
  // Increases on every change to cells or cursor; lets the console skip presenting an
  // unchanged page.
  std::uint64_t generation() const { return generation_; }
  // The generation of the last change to the cells of `row` (1-25): a row whose value is
  // not above the generation a frame was drawn at is as that frame saw it. Pre: the row is
  // on the page.
  std::uint64_t row_changed(int row) const { return row_changed_[row - 1]; }
  // Tells this page from every other one alive or gone, copies included; with generation()
  // it tells a reader of row_changed() whether its last look was at this page.
  std::uint64_t serial() const { return serial_.value(); }

  // Text of `row` from `first` to `last` column as raw code page 437 bytes (for tests and
  // golden dumps).
  std::string row_text(int row, int first = 1, int last = kColumns) const;

 private:
  void touch() { ++generation_; }
  void touch_rows(int first, int last) {
    ++generation_;
    for (int row = first; row <= last; ++row) row_changed_[row - 1] = generation_;
  }
  // Row `row`'s cells where the ring holds them.
  std::uint8_t* row_data(int row) {
    int at = top_ + row - 1;
    if (at >= kRows) at -= kRows;
    return cells_.data() + at * kColumns * 2;
  }
  const std::uint8_t* row_data(int row) const { return const_cast<Screen*>(this)->row_data(row); }

  // The rows as a ring: row 1 is the `top_`-th of the storage, so that scrolling moves no
  // cells. bytes() turns the ring back into page order when it is asked for the page whole.
  mutable PageBytes cells_{};
  mutable int top_ = 0;
  Cursor cursor_{};
  std::uint8_t attr_ = attribute(7, 0);
  Wrap wrap_ = Wrap::immediate;
  bool wrap_pending_ = false;  // deferred wrap: a glyph stands in column 80
  unsigned bells_ = 0;
  std::uint64_t generation_ = 0;
  std::array<std::uint64_t, kRows> row_changed_{};
  PageSerial serial_;
};

// The page as 25 lines of UTF-8 text (code page 437 glyphs): golden comparisons, the web
// page's text.
std::string dump_text(const Screen& screen);
// The page's colours, one character a cell, in lines aligned with dump_text's: 25 lines of
// foregrounds as hex digits 0-F, then 25 lines of backgrounds as digits 0-7.
std::string dump_colors(const Screen& screen);

}  // namespace console
