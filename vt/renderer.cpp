#include "renderer.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdlib>
#include <span>
#include <string_view>

#include "core/cp437.h"

namespace console::vt {
namespace {

constexpr int kUnbracketedRows = 2;       // at most this many changed rows: no brackets
constexpr std::size_t kFrameStart = 256;  // a row or two of changes without growing the frame
constexpr std::string_view kSyncBegin = "\x1b[?2026h";       // synchronized output: hold the frame
constexpr std::string_view kSyncEnd = "\x1b[?2026l";         // synchronized output: show it
constexpr std::string_view kReset = "\x1b[0m";               // SGR 0: default rendition
constexpr std::string_view kHomeAndErase = "\x1b[H\x1b[2J";  // cursor home, erase display
constexpr std::string_view kShowCursor = "\x1b[?25h";        // DECTCEM on
constexpr std::string_view kHideCursor = "\x1b[?25l";        // DECTCEM off
constexpr std::string_view kDefaultShape = "\x1b[0 q";       // DECSCUSR 0: terminal default
constexpr std::string_view kWrapOff = "\x1b[?7l";            // DECAWM off
constexpr std::string_view kWrapOn = "\x1b[?7h";             // DECAWM on

// The VGA palette, by PC colour number.
constexpr std::uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// PC colours are blue-green-red from bit 0, SGR colours red-green-blue: swap bits 0 and 2.
constexpr int sgr_index(int pc) { return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

// Printable stand-ins for the PC symbols of 0x00-0x1F and 0x7F on a code page 437
// terminal, where those bytes are controls.
constexpr std::string_view kControlStandIns = " oo****\xF9\xDBo\xDB*****><|!PS\xDC|^v><\xC0-^v^";
static_assert(kControlStandIns.size() == 33);
constexpr std::uint8_t kCsi8Bit = 0x9B;  // the cent sign in code page 437

void append_number(std::string& out, int n) {
  char digits[12];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// CSI n <final>, leaving out n when it is 1 (the default).
void append_csi(std::string& out, int n, char final_byte) {
  out += "\x1b[";
  if (n != 1) append_number(out, n);
  out += final_byte;
}

// The length of CSI n <final> as append_csi writes it (n below 1000).
constexpr std::size_t csi_length(int n) { return n == 1 ? 3 : n < 10 ? 4 : n < 100 ? 5 : 6; }

// Two cells look the same on the terminal: equal, or both blanks on the same background
// (a blank's foreground shows nowhere).
bool looks_same(const Cell& shown, const Cell& cell) {
  if (shown == cell) return true;
  return shown.glyph == ' ' && cell.glyph == ' ' &&
         background_of(shown.attr) == background_of(cell.attr);
}

// Whether a cell shows anything on a terminal whose background is black: a glyph with ink
// in a colour of its own, or a background that is not black.
bool shows_something(const Cell& cell) {
  const bool blank = cell.glyph == ' ' || cell.glyph == 0 || cell.glyph == 0xFF;
  return background_of(cell.attr) != 0 || (!blank && foreground_of(cell.attr) != 0);
}

constexpr std::string_view kEraseToEnd = "\x1b[K";  // EL: erase to the end of the line

}  // namespace

void Renderer::invalidate() {
  valid_ = false;
  notice_shown_ = false;
  pen_ = kNoPen;
  column_ = row_ = kUnknown;
  visible_ = -1;
  style_ = -1;
}

namespace {
// The printable ASCII part of code page 437, one byte in either form.
constexpr bool ascii_glyph(std::uint8_t glyph) { return 0x20 <= glyph && glyph < 0x7F; }
}  // namespace

std::size_t Renderer::glyph_length(std::uint8_t glyph) const {
  return glyphs_ == Glyphs::utf8 && !ascii_glyph(glyph) ? cp437_utf8(glyph).size() : 1;
}

void Renderer::put_glyph(std::string& out, std::uint8_t glyph) {
  // Board callers get 0x9B as they always did: the stand-in is for the Linux console.
  if (ascii_glyph(glyph) ||
      (family_ == Family::board && glyphs_ == Glyphs::cp437 && glyph == kCsi8Bit)) {
    out += static_cast<char>(glyph);
  } else {
    append_glyph(out, glyphs_, glyph);
  }
}

void Renderer::append_glyph(std::string& out, Glyphs glyphs, std::uint8_t glyph) {
  if (glyphs == Glyphs::utf8) {
    out += cp437_utf8(glyph);
  } else if (glyph < 0x20) {
    out += kControlStandIns[glyph];
  } else if (glyph == 0x7F) {
    out += kControlStandIns[32];
  } else if (glyph == kCsi8Bit) {
    // The Linux console takes 0x9B as CSI outside UTF-8 mode whatever its display-control
    // mode, and would read the glyphs after it as a sequence: the cent sign as a c.
    out += 'c';
  } else {
    out += static_cast<char>(glyph);
  }
}

std::uint8_t Renderer::blank_pen(std::uint8_t attr) const {
  if (pen_ == kNoPen) return attr & 0x7F;
  return static_cast<std::uint8_t>(attribute(foreground_of(pen()), background_of(attr)));
}

void Renderer::set_pen(std::string& out, std::uint8_t attr) {
  attr &= 0x7F;
  if (pen_ == attr) return;
  const int fg = foreground_of(attr), bg = background_of(attr);
  const bool known = pen_ != kNoPen;
  // Bright foregrounds as SGR 1 with 30-37 (Colors::eight and the board family), back to a
  // normal one by SGR 22, or by SGR 0 on a board, which does not trust SGR 22 (it resets
  // both colours there); otherwise 90-97. An unknown pen starts from SGR 0 in the bold form.
  const bool bold_form = family_ == Family::board || colors_ == Colors::eight;
  const bool was_bright = known && foreground_of(pen()) >= 8;
  const bool reset = bold_form && (!known || (family_ == Family::board && was_bright && fg < 8));
  const bool new_fg =
      !known || reset ||
      (bold_form ? (foreground_of(pen()) & 7) != (fg & 7) : foreground_of(pen()) != fg);
  const bool new_bg = !known || reset || background_of(pen()) != bg;
  out += "\x1b[";  // SGR with only the parts that change
  bool first = true;
  const auto part = [&out, &first](std::string_view start = {}) {
    if (!first) out += ';';
    first = false;
    out += start;
  };
  const auto rgb = [&out](std::uint32_t c) {
    append_number(out, static_cast<int>(c >> 16));
    out += ';';
    append_number(out, static_cast<int>((c >> 8) & 0xFF));
    out += ';';
    append_number(out, static_cast<int>(c & 0xFF));
  };
  if (reset) part("0");
  if (bold_form && !reset && was_bright && fg < 8) part("22");  // normal, colours kept
  if (bold_form && fg >= 8 && (reset || !was_bright)) part("1");
  if (new_fg && colors_ == Colors::truecolor) {
    part("38;2;");  // foreground as red;green;blue
    rgb(kVga[fg]);
  } else if (new_fg) {
    part();
    append_number(out, bold_form || fg < 8 ? 30 + sgr_index(fg & 7) : 90 + sgr_index(fg - 8));
  }
  if (new_bg && colors_ == Colors::truecolor) {
    part("48;2;");  // background as red;green;blue
    rgb(kVga[bg]);
  } else if (new_bg) {
    part();
    append_number(out, 40 + sgr_index(bg));
  }
  out += 'm';
  pen_ = attr;
}

bool Renderer::in_pen(const Cell& cell) const {
  // A blank on the pen's background looks the same whatever its foreground.
  return (cell.attr & 0x7F) == pen_ ||
         (cell.glyph == ' ' && pen_ != kNoPen && background_of(cell.attr) == background_of(pen()));
}

void Renderer::move_to(std::string& out, int column, int row) {
  if (row_ == row && column_ == column) return;
  // The ways there, weighed by their lengths; only the shortest is written. CUP leaves out
  // the parameters that are 1.
  enum class Way { cup, cr, cha, relative, rewrite } way = Way::cup;
  std::size_t best =
      3 + (row != 1 ? csi_length(row) - 3 : 0) + (column != 1 ? csi_length(column) - 2 : 0);
  // Down a row or three by LF (the row is on the page: nothing scrolls), which a tty that
  // adds the CR ends in column 1; or CUD, CUU. Then along the row. A board terminal gets LF
  // only as a line end (after CR, or where the tty adds the CR): some take a lone LF as one.
  const int down = row - row_;
  bool by_lf = false;
  if (row_ != kUnknown) {
    for (const bool lf : {false, true}) {
      if (lf && (down < 1 || down > 3)) continue;
      const std::size_t vertical = lf ? down : down == 0 ? 0 : csi_length(std::abs(down));
      const int from = lf && lf_adds_cr_ ? 1 : column_;
      const auto consider = [&](Way w, std::size_t length) {
        if (vertical + length < best) best = vertical + length, way = w, by_lf = lf;
      };
      consider(Way::cr, 1 + (column != 1 ? csi_length(column - 1) : 0));  // CR, CUF
      if (lf && family_ == Family::board && !lf_adds_cr_) continue;
      consider(Way::cha, csi_length(column));
      if (from != kUnknown) {  // CUF, CUB or backspaces
        const int back = from - column;
        consider(Way::relative, back == 0   ? 0
                                : back < 0  ? csi_length(-back)
                                : back <= 2 ? back
                                            : csi_length(back));
      }
    }
    // Rewriting a few unchanged cells in the current pen can be shorter than any move.
    if (down == 0 && column_ != kUnknown && column > column_) {
      std::size_t cost = 0;
      for (int c = column_; c < column && cost <= best; ++c) {
        const Cell& cell = shown_[(row - 1) * kColumns + (c - 1)];
        cost += in_pen(cell) ? glyph_length(cell.glyph) : best + 1;
      }
      if (cost <= best) way = Way::rewrite;
    }
  }
  if (way == Way::cup) {
    out += "\x1b[";
    if (row != 1) append_number(out, row);
    if (column != 1) out += ';', append_number(out, column);
    out += 'H';
  } else if (way == Way::rewrite) {
    for (int c = column_; c < column; ++c) {
      Cell& cell = shown_[(row - 1) * kColumns + (c - 1)];
      put_glyph(out, cell.glyph);
      // A blank rewritten takes the pen's foreground (which a cursor over it shows).
      cell.attr = static_cast<std::uint8_t>((cell.attr & 0x80) | pen_);
    }
  } else {
    if (way == Way::cr) out += '\r';
    if (by_lf) {
      out.append(static_cast<std::size_t>(down), '\n');
    } else if (down != 0) {
      append_csi(out, std::abs(down), down > 0 ? 'B' : 'A');
    }
    const int at = way == Way::cr || (by_lf && lf_adds_cr_) ? 1 : column_;
    if (way == Way::cha) {
      append_csi(out, column, 'G');
    } else if (column > at) {
      append_csi(out, column - at, 'C');
    } else if (at - column <= 2) {
      out.append(static_cast<std::size_t>(at - column), '\b');
    } else {
      append_csi(out, at - column, 'D');
    }
  }
  column_ = column;
  row_ = row;
}

void Renderer::draw_row(std::string& out, const Screen& page, int row, RowMark span,
                        bool every_cell) {
  const std::span<const std::uint8_t, kColumns* 2> bytes = page.row_bytes(row);
  const auto at = [bytes](int column) {
    return Cell{bytes[2 * (column - 1)], bytes[2 * (column - 1) + 1]};
  };
  Cell* shown = &shown_[(row - 1) * kColumns];
  const auto changed = [&](int column) {
    return every_cell || !looks_same(shown[column - 1], at(column));
  };
  // Where the row's blank end on one background starts (kColumns + 1 when there is none);
  // only whether a column of the span is in it matters, so the look goes no further back.
  // Erasing pays only for more changed cells than the erase's bytes: a narrower span never
  // erases.
  int tail = kColumns + 1;
  const bool may_erase =
      every_cell || span.last - span.first >= static_cast<int>(kEraseToEnd.size());
  if (const Cell last = at(kColumns); may_erase && erases_in_colour() && last.glyph == ' ') {
    while (tail > span.first && at(tail - 1).glyph == ' ' &&
           background_of(at(tail - 1).attr) == background_of(last.attr)) {
      --tail;
    }
  }
  // Outside the span the row is as the last frame left it: those cells look the same.
  for (int column = span.first; column <= span.last; ++column) {
    if (!changed(column)) continue;
    const Cell cell = at(column);
    if (column >= tail) {
      // The rest of the row is blank: one erase, when it beats drawing the changed blanks.
      int to_draw = 0;
      for (int c = column; c <= kColumns; ++c) to_draw += changed(c);
      if (to_draw > static_cast<int>(kEraseToEnd.size())) {
        move_to(out, column, row);
        set_pen(out, blank_pen(cell.attr));
        out += kEraseToEnd;
        // Erased in the pen: its foreground too.
        std::fill(shown + column - 1, shown + kColumns, Cell{' ', pen()});
        return;
      }
      tail = kColumns + 1;  // drawn cell by cell: the rest can only need fewer
    }
    if (column != column_ || row != row_) move_to(out, column, row);
    // A blank shows only its background: the pen's foreground stays.
    if (!in_pen(cell)) set_pen(out, cell.glyph == ' ' ? blank_pen(cell.attr) : cell.attr);
    put_glyph(out, cell.glyph);
    shown[column - 1] = Cell{cell.glyph, static_cast<std::uint8_t>((cell.attr & 0x80) | pen_)};
    // The same cell again and again: the glyph once, then REP for the rest of the run.
    // Only after a one-byte glyph: REP's own terminfo form takes one byte, and tmux repeats
    // nothing longer (GNU screen ignores REP, but its entries do not claim it).
    if (abilities_.repeat && glyph_length(cell.glyph) == 1) {
      int run = 0;
      while (column + run < kColumns && at(column + run + 1) == cell) ++run;
      // The run's end where the terminal already shows the same needs nothing: drawn over,
      // the cursor would only have to come back.
      while (run > 0 && looks_same(shown[column + run - 1], cell)) --run;
      // Drawn instead, each cell of the run costs a byte at most (an unchanged one among
      // them is rewritten in the same pen or stepped over).
      if (run > static_cast<int>(csi_length(run))) {
        append_csi(out, run, 'b');
        std::fill(shown + column, shown + column + run, cell);
        column += run;
      }
    }
    // A glyph in column 80 may leave the terminal in a pending wrap (or, on a wider
    // terminal, in column 81): the column is not known until the next move sets it.
    column_ = column == kColumns ? kUnknown : column + 1;
    // The changed cells right after it that show as they are in the same pen, plain glyphs
    // before the blank end and column 80 that start no repeat, need their glyphs alone:
    // what the steps above would send for them, without weighing each (a list's bar, text).
    char glyphs[kColumns];  // gathered, then appended at once
    int gathered = 0;
    for (const int limit = std::min({int{span.last}, tail - 1, kColumns - 1}); column < limit;
         ++column) {
      const Cell next = at(column + 1);
      if (!ascii_glyph(next.glyph) || !in_pen(next) ||
          (!every_cell && looks_same(shown[column], next)) ||
          (abilities_.repeat && at(column + 2) == next)) {
        break;
      }
      glyphs[gathered++] = static_cast<char>(next.glyph);
      shown[column] = Cell{next.glyph, static_cast<std::uint8_t>((next.attr & 0x80) | pen_)};
    }
    if (gathered > 0) {
      out.append(glyphs, static_cast<std::size_t>(gathered));
      column_ = column + 1;
    }
  }
}

std::string Renderer::frame(const Screen& page) {
  std::string body;
  body.reserve(kFrameStart);
  const bool full = !valid_;
  if (full) {
    if (family_ == Family::board) body += kWrapOff;
    body += kReset;
    pen_ = kNoPen;
    if (erases_in_colour()) {
      // Erased in the background most blanks of the page have: those cells need nothing more.
      int count[8] = {};
      const PageBytes& cells = page.bytes();
      for (int i = 0; i < kPageBytes; i += 2) count[background_of(cells[i + 1])] += cells[i] == ' ';
      const int bg = static_cast<int>(std::max_element(count, count + 8) - count);
      // Set explicitly: the terminal's default background need not be black.
      const auto blank_attr = static_cast<std::uint8_t>(attribute(7, bg));
      set_pen(body, blank_attr);
      shown_.fill(Cell{' ', blank_attr});
    } else {
      shown_.fill(Cell{' ', 0});  // not looked at: every cell is drawn
    }
    body += kHomeAndErase;
    column_ = row_ = 1;
  }
  const Cursor& cursor = page.cursor();
  if (!cursor.visible && visible_ != 0) {
    body += kHideCursor;
    visible_ = 0;
  }
  // Only the columns the page marks can differ from what the terminal shows; a full frame
  // looks at every cell.
  int changed_rows = 0;
  const std::uint32_t all_rows = (1u << kRows) - 1;
  for (std::uint32_t rows = full ? all_rows : page.marked_rows(); rows != 0; rows &= rows - 1) {
    const int row = std::countr_zero(rows) + 1;
    const RowMark span = full ? RowMark{1, kColumns} : page.mark(row);
    const std::size_t before = body.size();
    // Erased in no known colour, a full frame draws every cell: any cell may be on a page.
    draw_row(body, page, row, span, full && !erases_in_colour());
    changed_rows += body.size() != before;
  }
  valid_ = true;
  if (const int style = cursor_style(cursor); style != style_) {
    append_shape(body, style);
    style_ = style;
  }
  if (cursor.visible && shapes_ == Shapes::linux_console) {
    // The console draws the cursor in the foreground of the cell under it, as the PC's
    // card did: there a blank's foreground shows, and must be the page's.
    const Cell cell = page.at(cursor.column, cursor.row);
    Cell& shown = shown_[(cursor.row - 1) * kColumns + (cursor.column - 1)];
    if ((shown.attr & 0x7F) != (cell.attr & 0x7F) || shown.glyph != cell.glyph) {
      move_to(body, cursor.column, cursor.row);
      set_pen(body, cell.attr);
      put_glyph(body, cell.glyph);
      shown = cell;
      column_ = cursor.column == kColumns ? kUnknown : cursor.column + 1;
    }
  }
  if (cursor.visible) {
    move_to(body, cursor.column, cursor.row);
    if (visible_ != 1) {
      body += kShowCursor;
      visible_ = 1;
    }
  }
  // A frame that changes a row or two, written in one call, cannot be seen half-drawn any
  // more than one cell can: typing, cursor moves, a list's bar and a caption go without the
  // synchronized-output brackets, which would cost them a third of their bytes or more.
  if (body.empty() || (!full && changed_rows <= kUnbracketedRows)) return body;
  return synchronized(std::move(body));
}

std::string Renderer::synchronized(std::string body) const {
  if (family_ == Family::board) return body;  // board terminals do not know the brackets
  return std::string(kSyncBegin).append(body).append(kSyncEnd);
}

std::string Renderer::frame_for(const Screen& page, int columns, int rows) {
  if (!fits(columns, rows)) {
    if (notice_shown_) return {};
    std::string notice = too_small_notice(columns, rows);
    notice_shown_ = true;
    return notice;
  }
  notice_shown_ = false;  // large enough (again): the notice invalidated, so the page in full
  if (const bool wider = columns > kColumns; wider != wider_) {
    wider_ = wider;
    invalidate();
  }
  return frame(page);
}

std::string Renderer::too_small_notice(int columns, int rows) {
  invalidate();
  return synchronized(std::string(kReset).append(kHomeAndErase) + "Terminal too small: " +
                      std::to_string(columns) + 'x' + std::to_string(rows) + '.' +
                      std::string(line_end()) + "Please enlarge it to at least 80x25.");
}

int Renderer::last_shown_row() const {
  for (int row = kRows; row >= 1; --row) {
    const auto begin = shown_.begin() + (row - 1) * kColumns;
    if (std::any_of(begin, begin + kColumns, [](const Cell& c) { return shows_something(c); })) {
      return row;
    }
  }
  return 0;
}

std::string Renderer::leave(const Cursor& cursor) {
  std::string out;
  if (family_ == Family::board) {
    if (valid_) move_to(out, cursor.column, cursor.row);
    out += kReset;
  } else if (valid_) {
    // What comes after the program (a shell's prompt, its job notices) goes on a fresh line
    // below the picture, in the terminal's own colours: a picture that reaches the last row
    // scrolls up by one, with the colours reset first so that the new line takes none of
    // the page's.
    const int last = last_shown_row();
    move_to(out, 1, std::min(last + 1, kRows));
    out += kReset;
    if (last == kRows) out += line_end();
  } else {
    out += kReset;
    if (notice_shown_) out += line_end();  // below the notice's last line
  }
  out += kShowCursor;
  append_shape(out, 0);
  if (family_ == Family::board) out += kWrapOn;
  invalidate();
  return out;
}

// `style` is a DECSCUSR value: 0 the terminal's default, 2 a block, 4 an underline.
void Renderer::append_shape(std::string& out, int style) const {
  using namespace std::string_view_literals;
  if (shapes_ == Shapes::linux_console) {
    // CSI ? Ps c: 0 the default, 6 a full block, 2 an underline.
    out += style == 0 ? "\x1b[?0c"sv : style == 2 ? "\x1b[?6c"sv : "\x1b[?2c"sv;
  } else {
    out += style == 0 ? kDefaultShape : style == 2 ? "\x1b[2 q"sv : "\x1b[4 q"sv;  // DECSCUSR
  }
}

}  // namespace console::vt
