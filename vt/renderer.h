// Turns the emulated page into the bytes a real terminal needs to show it. The renderer
// keeps what the terminal shows now (cells, pen, cursor place, visibility and shape), diffs
// each new page against it and emits only what changed: the shortest cursor moves, only the
// parts of SGR that differ, one buffer per frame wrapped in synchronized output so that no
// half-drawn frame is ever seen (a frame that changes a row or two needs no wrapping). The
// diff visits only the columns the page marks as changed, so a typed key costs a cell or
// two, not the page. It writes nothing itself and knows nothing of the OS.
//
// Only the renderer's own sequences reach the terminal: every cell is a glyph of the
// code page 437 table (UTF-8) or a printable code page 437 byte, never a control byte
// (nor 0x9B, which the Linux console takes as CSI in any mode).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/screen.h"

namespace console::vt {

// What the terminal is known to do beyond the basics (from its terminfo description, as
// ncurses would use it): erasing in the current background colour (terminfo's bce), so a
// blank page or a row's blank end costs one erase; repeating the last glyph (rep, CSI n b);
// how many colours it has (terminfo's colors: -1 when the entry does not say, or when no
// entry was found).
struct TerminalAbilities {
  bool erase_in_colour = false;
  bool repeat = false;
  int colors = -1;
  bool described = false;  // an entry was found and read
};

class Renderer {
 public:
  // Truecolor: the exact VGA palette as 24-bit colour. Standard: SGR 30-37 and 40-47, with
  // 90-97 for the bright foregrounds (never bold). Eight: for a terminal of fewer than 16
  // colours and the Linux console (which takes 90-97 as bold plus a colour, a bold that
  // 30-37 leave on): bright foregrounds as SGR 1 with 30-37, SGR 22 before a normal one,
  // backgrounds 40-47.
  enum class Colors : std::uint8_t { truecolor, standard, eight };
  // Glyphs as UTF-8, or as raw code page 437 bytes for a terminal whose charset is IBM437.
  enum class Glyphs : std::uint8_t { utf8, cp437 };
  // Cursor shapes by DECSCUSR (CSI Ps SP q), or by the Linux console's own CSI ? Ps c.
  enum class Shapes : std::uint8_t { decscusr, linux_console };
  // The terminal family. Board terminals (ANSI-BBS, SyncTERM's CTerm) wrap at once when the
  // last column is written and may print sequences they do not know: for them the frames
  // turn auto-wrap off (CSI ? 7 l, back on at leave()), go without synchronized-output
  // brackets, and set bright foregrounds as SGR 1 with 30-37 (the ANSI-BBS form), with
  // Colors::standard.
  enum class Family : std::uint8_t { vt, board };

  using Abilities = TerminalAbilities;

  explicit Renderer(Colors colors = Colors::truecolor, Glyphs glyphs = Glyphs::utf8,
                    Shapes shapes = Shapes::decscusr, Abilities abilities = {},
                    Family family = Family::vt)
      : colors_(colors), glyphs_(glyphs), shapes_(shapes), abilities_(abilities), family_(family) {}

  // The bytes that bring the terminal from what it shows to `page`; empty when nothing would
  // change. The first frame (and the first after invalidate()) resets colours, clears the
  // terminal and draws every cell from its top-left corner. Pre: the terminal has at least
  // 80 columns and 25 rows and nothing else wrote to it since the last frame; the page's
  // marks cover every change since the last frame (Screen::mark: a page presented to this
  // renderer alone, its marks cleared after each frame, or marked more).
  std::string frame(const Screen& page);

  // Whether the terminal's output processing turns each LF into CR LF (OPOST with ONLCR, a
  // tty's usual setting): a line end is then sent as LF alone, so that it arrives once.
  // Off (the start): CR LF.
  void set_lf_adds_cr(bool adds_cr) { lf_adds_cr_ = adds_cr; }

  // The terminal turned out to take the other charset: the next frame draws in full in it.
  void set_glyphs(Glyphs glyphs) {
    glyphs_ = glyphs;
    invalidate();
  }

  // Forgets what the terminal shows (after a resize, a suspension, foreign output): the
  // next frame draws in full.
  void invalidate();

  // A notice for a terminal of `columns` x `rows`, smaller than the page: what size is
  // needed and the current one. The next frame draws in full.
  std::string too_small_notice(int columns, int rows);

  // Whether a terminal of `columns` x `rows` (0 x 0: not known) holds the page; one that
  // does not gets the too-small notice from frame_for.
  static bool fits(int columns, int rows) {
    return columns == 0 || rows == 0 || (columns >= kColumns && rows >= kRows);
  }

  // What a terminal of `columns` x `rows` (0 x 0: not known, taken to fit) needs for `page`:
  // frame(page), or, while it is smaller than the page, the notice once (again only after
  // invalidate()).
  std::string frame_for(const Screen& page, int columns, int rows);

  // The terminal's defaults back: colours reset, the cursor visible in its default shape;
  // the terminal's cursor at the start of a fresh line below the picture (the row after the
  // last one that shows anything; after a picture that reaches row 25 the terminal scrolls
  // up by one), or below the too-small notice. For the board family the cursor goes where
  // `cursor`, the page's, stands. The next frame draws in full.
  std::string leave(const Cursor& cursor);

  // The bytes that show code page 437 glyph `glyph` in `glyphs`: its UTF-8 form, or the raw
  // byte (a printable stand-in for the PC symbols that are controls on such a terminal,
  // and for 0x9B).
  static void append_glyph(std::string& out, Glyphs glyphs, std::uint8_t glyph);

  // The DECSCUSR shape for the PC's scan lines: a steady block (2) when the cursor starts
  // in the top part of the cell, a steady underline (4) otherwise.
  static int cursor_style(const Cursor& cursor) { return cursor.top <= 2 ? 2 : 4; }

 private:
  static constexpr int kUnknown = 0;

  // Appends the shortest way from the terminal's cursor to (column, row).
  void move_to(std::string& out, int column, int row);
  // Whether `cell` shows as it is when drawn in the current pen.
  bool in_pen(const Cell& cell) const;
  std::uint8_t pen() const { return static_cast<std::uint8_t>(pen_); }
  void set_pen(std::string& out, std::uint8_t attr);
  // The pen for a blank on `attr`'s background: the current pen's foreground kept, as a
  // blank shows none.
  std::uint8_t blank_pen(std::uint8_t attr) const;
  // Wraps `body` in synchronized-output brackets where the family knows them.
  std::string synchronized(std::string body) const;
  void put_glyph(std::string& out, std::uint8_t glyph);
  std::size_t glyph_length(std::uint8_t glyph) const;

  void append_shape(std::string& out, int style) const;
  // Whether erases may paint blanks in the pen's background: where the terminal does that
  // (bce) and is no wider than the page, whose rows an erase would otherwise paint past
  // column 80.
  bool erases_in_colour() const { return abilities_.erase_in_colour && !wider_; }
  // The last row of what the terminal shows that has anything on it; 0 when none has.
  int last_shown_row() const;
  // CR LF, or LF alone where the terminal adds the CR.
  std::string_view line_end() const { return lf_adds_cr_ ? "\n" : "\r\n"; }

  // Draws the changed cells of `row` from `page` within `span` (all of them with
  // `every_cell`).
  void draw_row(std::string& out, const Screen& page, int row, RowMark span, bool every_cell);

  Colors colors_;
  Glyphs glyphs_;
  Shapes shapes_;
  Abilities abilities_;
  Family family_;
  bool lf_adds_cr_ = false;
  bool valid_ = false;         // shown_ holds what the terminal shows
  bool notice_shown_ = false;  // the terminal shows the too-small notice
  bool wider_ = false;         // the terminal has more than 80 columns (frame_for)
  std::array<Cell, kColumns * kRows> shown_{};
  // The terminal's pen as an attribute; kNoPen after SGR 0 or when not known.
  static constexpr int kNoPen = -1;
  int pen_ = kNoPen;
  // The terminal's cursor; kUnknown where not known (the column after a glyph in column 80,
  // where the terminal may hold a pending wrap).
  int column_ = kUnknown, row_ = kUnknown;
  int visible_ = -1;  // 0 hidden, 1 shown, -1 not known
  int style_ = -1;    // DECSCUSR value last set, -1 not known
};

}  // namespace console::vt
