#include "renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/cp437.h"

namespace console::vt {
namespace {

// A tiny terminal that understands exactly the sequences the renderer may send and fails
// the test on anything else: a control byte, an unknown sequence, an unbalanced
// synchronized-output bracket. Columns past the last wrap xterm's way (pending wrap).
// Two behaviours of real terminals can be chosen: REP that repeats only a one-byte glyph
// (tmux; after a longer one it does nothing), and the Linux console's colour rules
// (console_codes(4): SGR 90-97 set bold and a colour, 100-107 a normal background, the
// bold shows as the bright colour and stays until SGR 22 or 0).
class TinyTerminal {
 public:
  // A colour as the terminal holds it: 0x1000000 | RGB for 24-bit, the SGR index 0-15
  // for standard colours (bold adds 8 to 0-7: shown bright), -1 for the default.
  struct Cell {
    char32_t glyph = ' ';
    int fg = -1, bg = -1;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  struct Model {
    bool repeats_one_byte_only = false;
    bool linux_colours = false;
    bool scrolls = false;  // a line feed on the last row scrolls (else it fails the test)
  };

  TinyTerminal(int columns, int rows, bool cp437, Model model)
      : columns_(columns), rows_(rows), cp437_(cp437), model_(model), cells_(columns * rows) {}
  TinyTerminal(int columns, int rows, Model model) : TinyTerminal(columns, rows, false, model) {}
  TinyTerminal(int columns, int rows, bool cp437 = false)
      : TinyTerminal(columns, rows, cp437, Model{}) {}

  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        const char32_t last = last_;
        last_ = 0;
        i = sequence(bytes, i, last);
      } else if (b == '\r') {
        last_ = 0;
        column_ = 1;
        pending_wrap_ = false;
      } else if (b == '\n') {
        last_ = 0;
        if (row_ == rows_ && model_.scrolls) {
          // Up by one; the new last row blank in the current background (bce).
          cells_.erase(cells_.begin(), cells_.begin() + columns_);
          cells_.resize(cells_.size() + columns_, Cell{' ', fg_, bg_});
          continue;
        }
        ASSERT_LT(row_, rows_) << "a line feed on the last row scrolls";
        ++row_;
      } else if (b == '\b') {
        last_ = 0;
        column_ = std::max(1, column_ - 1);
        pending_wrap_ = false;
      } else if (b < 0x20 || b == 0x7F || (cp437_ && b == 0x9B)) {
        FAIL() << "control byte " << int(b) << " reached the terminal";
      } else if (cp437_ || b < 0x80) {
        put(cp437_ ? cp437_unicode(b) : b);
        last_bytes_ = 1;
      } else {
        char32_t cp = 0;
        const int extra = b >= 0xE0 ? 2 : 1;
        ASSERT_GE(b, 0xC2) << "not a UTF-8 lead byte";
        ASSERT_LT(i + extra, bytes.size()) << "UTF-8 character cut off";
        cp = b & (extra == 2 ? 0x0F : 0x1F);
        for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (bytes[i + k] & 0x3F);
        i += extra;
        put(cp);
        last_bytes_ = 1 + extra;
      }
    }
  }

  const Cell& at(int column, int row) const { return cells_[(row - 1) * columns_ + column - 1]; }
  int column() const { return column_; }
  int row() const { return row_; }
  bool visible() const { return visible_; }
  int style() const { return style_; }
  int sync_depth() const { return sync_; }
  int fg() const { return fg_; }
  int bg() const { return bg_; }

 private:
  void put(char32_t glyph) {
    if (pending_wrap_) {
      ASSERT_LT(row_, rows_) << "a wrap on the last row scrolls";
      column_ = 1;
      ++row_;
      pending_wrap_ = false;
    }
    const int fg = bold_ && fg_ >= 0 && fg_ < 8 ? fg_ + 8 : fg_;
    cells_[(row_ - 1) * columns_ + column_ - 1] = {glyph, fg, bg_};
    last_ = glyph;
    if (column_ == columns_)
      pending_wrap_ = true;
    else
      ++column_;
  }

  // Pre: bytes[i] is ESC. Returns the index of the sequence's last byte.
  std::size_t sequence(std::string_view bytes, std::size_t i, char32_t last) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      ADD_FAILURE() << "ESC without [";
      return i;
    }
    std::size_t j = i + 2;
    const bool priv = j < bytes.size() && bytes[j] == '?';
    if (priv) ++j;
    std::vector<int> params{-1};
    std::string intermediate;
    for (; j < bytes.size(); ++j) {
      const char c = bytes[j];
      if (c >= '0' && c <= '9') {
        params.back() = std::max(params.back(), 0) * 10 + (c - '0');
      } else if (c == ';') {
        params.push_back(-1);
      } else if (c == ' ') {
        intermediate += c;
      } else {
        break;
      }
    }
    if (j >= bytes.size()) {
      ADD_FAILURE() << "unfinished sequence";
      return j;
    }
    if (bytes[j] == 'b') last_ = last;  // REP repeats the glyph before it
    apply(bytes[j], priv, intermediate, params);
    return j;
  }

  void apply(char final_byte, bool priv, const std::string& intermediate,
             const std::vector<int>& p) {
    const auto arg = [&p](std::size_t k, int fallback) {
      return k < p.size() && p[k] >= 0 ? p[k] : fallback;
    };
    const std::string key = std::string(priv ? "?" : "") + intermediate + final_byte;
    if (std::string_view("HABCDGJ").find(key) != std::string_view::npos && key.size() == 1) {
      pending_wrap_ = false;  // cursor moves end a pending wrap; modes and SGR do not
    }
    if (key == "?h" || key == "?l") {
      const bool on = final_byte == 'h';
      if (arg(0, 0) == 25)
        visible_ = on;
      else if (arg(0, 0) == 2026)
        sync_ += on ? 1 : -1;
      else
        ADD_FAILURE() << "unknown mode " << arg(0, 0);
      EXPECT_GE(sync_, 0);
      EXPECT_LE(sync_, 1);
    } else if (key == " q") {
      style_ = arg(0, 0);
    } else if (key == "?c") {  // the Linux console's shapes, as DECSCUSR values
      style_ = arg(0, 0) == 6 ? 2 : arg(0, 0) == 2 ? 4 : 0;
    } else if (key == "H") {
      row_ = std::clamp(arg(0, 1), 1, rows_);
      column_ = std::clamp(arg(1, 1), 1, columns_);
    } else if (key == "A") {
      row_ = std::max(1, row_ - arg(0, 1));
    } else if (key == "B") {
      row_ = std::min(rows_, row_ + arg(0, 1));
    } else if (key == "C") {
      column_ = std::min(columns_, column_ + arg(0, 1));
    } else if (key == "D") {
      column_ = std::max(1, column_ - arg(0, 1));
    } else if (key == "G") {
      column_ = std::clamp(arg(0, 1), 1, columns_);
    } else if (key == "J" && arg(0, 0) == 2) {
      for (Cell& c : cells_) c = {' ', fg_, bg_};  // in the current colours (bce)
    } else if (key == "K" && arg(0, 0) == 0) {
      for (int c = column_; c <= columns_; ++c)
        cells_[(row_ - 1) * columns_ + c - 1] = {' ', fg_, bg_};
    } else if (key == "b") {
      ASSERT_TRUE(last_) << "REP with no glyph before it";
      if (model_.repeats_one_byte_only && last_bytes_ > 1) return;
      for (int k = arg(0, 1); k > 0; --k) put(last_);
    } else if (key == "m") {
      rendition(p);
    } else {
      ADD_FAILURE() << "unknown sequence CSI " << key;
    }
  }

  void rendition(const std::vector<int>& p) {
    for (std::size_t k = 0; k < p.size(); ++k) {
      const int v = std::max(p[k], 0);
      if (v == 0) {
        fg_ = bg_ = -1;
        bold_ = false;
      } else if (v == 1) {
        bold_ = true;
      } else if (v == 22) {
        bold_ = false;
      } else if (model_.linux_colours && v >= 90 && v <= 97) {
        bold_ = true;
        fg_ = v - 90;
      } else if (model_.linux_colours && v >= 100 && v <= 107) {
        bg_ = v - 100;
      } else if ((v == 38 || v == 48) && k + 4 < p.size() && p[k + 1] == 2) {
        const int rgb = 0x1000000 | (p[k + 2] << 16) | (p[k + 3] << 8) | p[k + 4];
        (v == 38 ? fg_ : bg_) = rgb;
        k += 4;
      } else if (v >= 30 && v <= 37) {
        fg_ = v - 30;
      } else if (v >= 90 && v <= 97) {
        fg_ = v - 90 + 8;
      } else if (v >= 40 && v <= 47) {
        bg_ = v - 40;
      } else {
        ADD_FAILURE() << "unexpected SGR " << v;
      }
    }
  }

  int columns_, rows_;
  bool cp437_;
  Model model_;
  std::vector<Cell> cells_;
  int column_ = 1, row_ = 1;
  bool pending_wrap_ = false;
  int fg_ = -1, bg_ = -1;
  bool bold_ = false;
  bool visible_ = true;
  int style_ = 0;
  int sync_ = 0;
  char32_t last_ = 0;   // the last glyph written, for REP; a control or a sequence forgets it
  int last_bytes_ = 0;  // and how many bytes it took
};

constexpr int kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                          0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                          0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// What the terminal must show for a page cell.
TinyTerminal::Cell expected(const Cell& c, Renderer::Colors colors) {
  const int fg = foreground_of(c.attr), bg = background_of(c.attr);
  const auto sgr = [](int pc) { return (pc & 8) | (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2); };
  if (colors == Renderer::Colors::truecolor) {
    return {cp437_unicode(c.glyph), 0x1000000 | kVga[fg], 0x1000000 | kVga[bg]};
  }
  return {cp437_unicode(c.glyph), sgr(fg), sgr(bg)};
}

// Every cell of `page` on the terminal, and the cursor when it is visible.
void expect_shows(const TinyTerminal& t, const Screen& page, Renderer::Colors colors,
                  const std::string& what) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const TinyTerminal::Cell want = expected(page.at(column, row), colors);
      if (t.at(column, row) == want) continue;  // (cheap check first: 2000 cells a page)
      // A blank's foreground shows nowhere.
      if (want.glyph == ' ' && t.at(column, row).glyph == ' ' && t.at(column, row).bg == want.bg) {
        continue;
      }
      FAIL() << what << ": cell (" << column << ", " << row << ") shows U+" << std::hex
             << unsigned(t.at(column, row).glyph) << " " << t.at(column, row).fg << "/"
             << t.at(column, row).bg << ", wanted U+" << unsigned(want.glyph) << " " << want.fg
             << "/" << want.bg;
    }
  }
  ASSERT_EQ(t.visible(), page.cursor().visible) << what;
  if (page.cursor().visible) {
    ASSERT_EQ(t.column(), page.cursor().column) << what;
    ASSERT_EQ(t.row(), page.cursor().row) << what;
  }
  ASSERT_EQ(t.style(), Renderer::cursor_style(page.cursor())) << what;
  ASSERT_EQ(t.sync_depth(), 0) << what;
}

Screen random_page(std::mt19937& rng) {
  Screen page;
  // A few attributes most of the time, as real pages have; any attribute sometimes.
  const std::uint8_t common[] = {0x07, 0x1F, 0x4E, 0x70, 0x0F};
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      // Runs of one cell too (rules, shading, blank ends), as art and boxes have.
      if (column > 1 && rng() % 3 == 0) {
        page.put(column, row, page.at(column - 1, row));
        continue;
      }
      const auto attr =
          rng() % 4 == 0 ? static_cast<std::uint8_t>(rng() & 0x7F) : common[rng() % 5];
      page.put(column, row, {static_cast<std::uint8_t>(rng() % 256), attr});
    }
  }
  page.move_to(static_cast<int>(rng() % kColumns) + 1, static_cast<int>(rng() % kRows) + 1);
  page.set_cursor_visible(rng() % 3 != 0);
  return page;
}

// `from` with `changes` cells altered (some to the same glyph in another colour) and the
// cursor moved, hidden, shown or reshaped at random.
Screen changed_page(const Screen& from, int changes, std::mt19937& rng) {
  Screen page = from;
  for (int k = 0; k < changes; ++k) {
    const int column = static_cast<int>(rng() % kColumns) + 1;
    const int row = static_cast<int>(rng() % kRows) + 1;
    Cell cell = page.at(column, row);
    if (rng() % 2)
      cell.glyph = static_cast<std::uint8_t>(rng() % 256);
    else
      cell.attr = static_cast<std::uint8_t>(rng() & 0x7F);
    page.put(column, row, cell);
  }
  if (rng() % 2) {
    page.move_to(static_cast<int>(rng() % kColumns) + 1, static_cast<int>(rng() % kRows) + 1);
  }
  if (rng() % 4 == 0) page.set_cursor_visible(!page.cursor().visible);
  if (rng() % 4 == 0) page.set_cursor_shape(static_cast<int>(rng() % 8), 7);
  return page;
}

int cells_changed(const Screen& a, const Screen& b) {
  int n = 0;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) n += a.at(column, row) != b.at(column, row);
  }
  return n;
}

TEST(RendererProperty, DiffAndFullRedrawLeaveIdenticalCells) {
  constexpr unsigned kStart = 20240601;  // fixed start value: the same pairs on every run
  std::mt19937 rng(kStart);
  // A cell costs at most a cursor position, two 24-bit colours and a 3-byte glyph.
  constexpr std::size_t kCellCost = 8 + 36 + 3;
  constexpr std::size_t kFrameCost = 16 + 6 + 6 + 8;  // sync, visibility, shape, cursor
  // Each pair is read by a terminal that repeats any glyph and by one that repeats only a
  // one-byte glyph; the 8-colour pen also by the Linux console's colour rules.
  using Model = TinyTerminal::Model;
  for (int pair = 0; pair < 300; ++pair) {
    constexpr Renderer::Colors kColors[] = {Renderer::Colors::truecolor, Renderer::Colors::standard,
                                            Renderer::Colors::eight};
    const auto colors = kColors[pair % 3];
    const int width = pair % 5 == 0 ? 100 : 80;  // a wider terminal never wraps at 80
    const Screen a = random_page(rng);
    const int size_class = static_cast<int>(rng() % 4);
    const int changes = size_class == 0 ? 1 : size_class == 1 ? 5 : size_class == 2 ? 60 : 2000;
    const Screen b = changed_page(a, changes, rng);
    const std::string what = "pair " + std::to_string(pair);

    const Renderer::Abilities abilities{.erase_in_colour = pair % 4 >= 2, .repeat = pair % 8 >= 4};
    Renderer renderer(colors, Renderer::Glyphs::utf8, Renderer::Shapes::decscusr, abilities);
    const std::string first = renderer.frame(a);
    const std::string diff = renderer.frame(b);
    Renderer fresh(colors, Renderer::Glyphs::utf8, Renderer::Shapes::decscusr, abilities);
    const std::string full = fresh.frame(b);

    std::vector<std::pair<Model, std::string>> models = {{Model{}, "any REP"},
                                                         {Model{true, false}, "one-byte REP"}};
    if (colors == Renderer::Colors::eight) models.emplace_back(Model{true, true}, "Linux console");
    for (const auto& [model, name] : models) {
      TinyTerminal diffed(width, 30, model);
      diffed.feed(first);
      diffed.feed(diff);
      TinyTerminal redrawn(width, 30, model);
      redrawn.feed(full);
      expect_shows(diffed, b, colors, what + " (diff, " + name + ")");
      expect_shows(redrawn, b, colors, what + " (full, " + name + ")");
    }
    const auto n = static_cast<std::size_t>(cells_changed(a, b));
    EXPECT_LE(diff.size(), n * kCellCost + kFrameCost) << what << ", " << n << " cells changed";
    EXPECT_LE(diff.size(), full.size() + kFrameCost) << what;
    if (HasFatalFailure()) return;
  }
}

// The page as it stands with every row marked: a frame of it compares every cell.
Screen marked_whole(const Screen& page) {
  Screen whole;
  whole.load(page.bytes());
  whole.move_to(page.cursor().column, page.cursor().row);
  whole.set_cursor_visible(page.cursor().visible);
  whole.set_cursor_shape(page.cursor().top, page.cursor().bottom);
  return whole;
}

// A page changed in place, step after step, by every kind of change (cells, runs, blanks,
// scrolling, saved boxes, whole stored screens, a clear), its marks cleared after each
// frame as the console clears them: the renderer that looks only at the columns the page
// marks sends exactly what one comparing every cell of every row sends, and the terminal
// shows the page.
TEST(RendererProperty, FramesFromTheMarksMatchFramesThatCompareEveryCell) {
  std::mt19937 rng(20261225);  // fixed start value: the same steps on every run
  for (const bool bce : {false, true}) {
    const Renderer::Abilities abilities{.erase_in_colour = bce, .repeat = bce};
    Renderer marked(Renderer::Colors::standard, Renderer::Glyphs::utf8, Renderer::Shapes::decscusr,
                    abilities);
    Renderer compared(Renderer::Colors::standard, Renderer::Glyphs::utf8,
                      Renderer::Shapes::decscusr, abilities);
    TinyTerminal terminal(80, 25);
    Screen page = random_page(rng);
    PageBytes stored = page.bytes();
    std::vector<std::uint8_t> box;
    for (int step = 0; step < 400; ++step) {
      const int column = static_cast<int>(rng() % kColumns) + 1;
      const int row = static_cast<int>(rng() % kRows) + 1;
      const auto attr = static_cast<std::uint8_t>(rng() & 0x7F);
      for (int n = static_cast<int>(rng() % 3); n >= 0; --n) {
        switch (rng() % 9) {
          case 0:  // a cell or two, some way apart on one row
            page.put(column, row, {static_cast<std::uint8_t>('a' + rng() % 26), attr});
            if (rng() % 2) page.put(1 + static_cast<int>(rng() % kColumns), row, {'*', attr});
            break;
          case 1: {
            const std::uint8_t run[] = {'r', 'u', 'n'};
            page.put_run(std::min(column, kColumns - 2), row, run, attr);
            break;
          }
          case 2:
            page.blank({column, row, kColumns, row}, attr);
            break;
          case 3:
            page.scroll_up(attr);
            break;
          case 4:
            box = page.save({1, row, kColumns / 2, std::min(row + 3, kRows)});
            break;
          case 5:
            page.restore({41, row, kColumns, std::min(row + 3, kRows)}, box);
            break;
          case 6:
            if (rng() % 2)
              stored = page.bytes();
            else
              page.load(stored);
            break;
          case 7:
            page.move_to(column, row);
            page.write("typed\r\n");
            break;
          default:
            if (rng() % 20 == 0) page.clear();
            page.set_cursor_visible(rng() % 4 != 0);
        }
      }
      const std::string from_marks = marked.frame(page);
      page.clear_marks();
      ASSERT_EQ(from_marks, compared.frame(marked_whole(page))) << "step " << step;
      terminal.feed(from_marks);
      expect_shows(terminal, page, Renderer::Colors::standard, "step " + std::to_string(step));
      if (HasFatalFailure()) return;
    }
  }
}

std::string sync(std::string_view body) {
  return "\x1b[?2026h" + std::string(body) + "\x1b[?2026l";
}

TEST(Renderer, FirstFrameResetsClearsAndDrawsFromTheTopLeft) {
  Renderer r;
  const std::string out = r.frame(Screen{});
  EXPECT_TRUE(out.starts_with("\x1b[?2026h\x1b[0m\x1b[H\x1b[2J")) << out.substr(0, 20);
  EXPECT_TRUE(out.ends_with("\x1b[?2026l"));
  EXPECT_EQ(r.frame(Screen{}), "") << "an unchanged page sends nothing";
}

TEST(Renderer, OneCellChangesWithTheShortestMoveAndNoColourChange) {
  Screen page;
  page.set_cursor_visible(false);
  Renderer r;
  r.frame(page);
  // One changed cell cannot be seen half-drawn: no synchronized-output brackets.
  page.put(10, 5, {'x', attribute(7, 0)});
  EXPECT_EQ(r.frame(page), "\x1b[5;10Hx");
  page.put(13, 5, {'y', attribute(7, 0)});
  EXPECT_EQ(r.frame(page), "  y") << "two unchanged blanks are shorter than a move";
  page.put(1, 6, {'z', attribute(7, 0)});
  EXPECT_EQ(r.frame(page), "\r\nz");
  page.put(40, 6, {'w', attribute(7, 0)});
  EXPECT_EQ(r.frame(page), "\x1b[40Gw") << "CHA ties with CUF";
  page.put(1, 7, {'u', attribute(7, 0)});
  page.put(2, 7, {'v', attribute(7, 0)});
  EXPECT_EQ(r.frame(page), "\r\nuv") << "one row cannot be seen half-drawn";
  page.put(1, 8, {'s', attribute(7, 0)});
  page.put(1, 9, {'t', attribute(7, 0)});
  EXPECT_EQ(r.frame(page), "\r\ns\r\nt") << "nor can two";
  for (int row = 10; row <= 12; ++row) page.put(1, row, {'r', attribute(7, 0)});
  EXPECT_EQ(r.frame(page), sync("\r\nr\r\nr\r\nr")) << "three rows are kept whole";
}

TEST(Renderer, BlanksKeepThePensForegroundAndChangeOnlyItsBackground) {
  // Art of grey shading with white blanks between (as the page's text leaves them) and a
  // blank end erased on another background: no foreground is sent for a blank.
  Screen page;
  page.set_cursor_visible(false);
  Renderer r(Renderer::Colors::standard, Renderer::Glyphs::utf8, Renderer::Shapes::decscusr,
             {.erase_in_colour = true, .repeat = true, .colors = 256, .described = true});
  r.frame(page);
  page.put(1, 3, {'a', attribute(8, 0)});
  page.put(2, 3, {' ', attribute(15, 0)});
  page.put(3, 3, {'b', attribute(8, 0)});
  page.put(4, 3, {' ', attribute(15, 1)});
  page.put(5, 3, {'c', attribute(8, 1)});
  page.blank({6, 3, kColumns, 3}, attribute(15, 4));
  EXPECT_EQ(r.frame(page), "\n\n\x1b[90ma b\x1b[44m c\x1b[41m\x1b[K");
}

TEST(Renderer, CursorMovesTakeTheShortestWayTheFamilyKnows) {
  // Down a row or three by LF (column 1 after it where the tty adds the CR; on a board only
  // after CR), backspaces for a column or two, CUU and CHA where they are shorter than CUP.
  struct Case {
    Renderer::Family family;
    bool adds_cr;
    int from_column, from_row, to_column, to_row;
    std::string_view move;
  };
  const Case cases[] = {
      {Renderer::Family::vt, false, 10, 5, 10, 6, "\n"},
      {Renderer::Family::vt, false, 10, 5, 10, 8, "\n\n\n"},
      {Renderer::Family::vt, false, 10, 5, 10, 9, "\x1b[4B"},
      {Renderer::Family::vt, false, 10, 5, 8, 6, "\n\b\b"},
      {Renderer::Family::vt, true, 20, 5, 10, 6, "\n\x1b[9C"},
      {Renderer::Family::vt, true, 10, 5, 10, 6, "\x1b[B"},
      {Renderer::Family::board, false, 10, 5, 10, 8, "\x1b[3B"},
      {Renderer::Family::board, false, 10, 5, 1, 6, "\r\n"},
      {Renderer::Family::vt, false, 10, 5, 10, 4, "\x1b[A"},
      {Renderer::Family::vt, false, 5, 20, 6, 19, "\x1b[A\x1b[C"},
  };
  for (const Case& c : cases) {
    Renderer r(Renderer::Colors::standard, Renderer::Glyphs::utf8, Renderer::Shapes::decscusr, {},
               c.family);
    r.set_lf_adds_cr(c.adds_cr);
    Screen page;
    page.move_to(c.from_column, c.from_row);
    r.frame(page);
    page.move_to(c.to_column, c.to_row);
    EXPECT_EQ(r.frame(page), c.move)
        << c.from_column << "," << c.from_row << " to " << c.to_column << "," << c.to_row;
  }
}

TEST(Renderer, AFadeStepOfACaptionIsItsTextAMoveAndAColour) {
  // Only the foreground changes, blanks between the words included: they are rewritten in
  // the new pen (one byte) rather than stepped over (three).
  Screen page;
  const std::string caption = "Proudly Presents";
  const auto show = [&](int fg) {
    for (std::size_t i = 0; i < caption.size(); ++i) {
      page.put(33 + static_cast<int>(i), 24,
               {static_cast<std::uint8_t>(caption[i]), attribute(fg, 0)});
    }
    page.move_to(1, 25);
  };
  Renderer r(Renderer::Colors::standard);
  show(8);
  r.frame(page);
  show(15);
  EXPECT_EQ(r.frame(page), "\x1b[24;33H\x1b[97m" + caption + "\r\n");
}

TEST(Renderer, ErasesAndRepeatsOnlyWhereTheTerminalCan) {
  Screen page;  // blanks in 7 on 0
  page.set_cursor_visible(false);
  for (int c = 1; c <= 40; ++c) page.put(c, 3, {'=', attribute(14, 1)});   // a rule of 40 =
  for (int c = 1; c <= 40; ++c) page.put(c, 4, {0xC4, attribute(14, 1)});  // and of 40 ─
  for (const bool able : {false, true}) {
    Renderer r(Renderer::Colors::standard, Renderer::Glyphs::utf8, Renderer::Shapes::decscusr,
               {.erase_in_colour = able, .repeat = able});
    TinyTerminal t(80, 25, TinyTerminal::Model{.repeats_one_byte_only = true});
    const std::string first = r.frame(page);
    t.feed(first);
    expect_shows(t, page, Renderer::Colors::standard, able ? "able" : "plain");
    EXPECT_EQ(first.find("=\x1b[39b") != std::string::npos, able) << "the rule as one REP";
    std::string rule;
    for (int c = 0; c < 40; ++c) rule += "\u2500";
    EXPECT_NE(first.find(rule), std::string::npos)
        << "a multi-byte glyph is never repeated: the rule in full";
    if (able) {
      EXPECT_LT(first.size(), 250u) << "an erase, not 2000 blanks";
    }
    // The row cleared again: one erase to its end instead of 40 blanks.
    for (int c = 1; c <= 40; ++c) page.put(c, 3, {' ', attribute(7, 0)});
    const std::string cleared = r.frame(page);
    t.feed(cleared);
    expect_shows(t, page, Renderer::Colors::standard, able ? "able" : "plain");
    EXPECT_EQ(cleared.find("\x1b[K") != std::string::npos, able);
    for (int c = 1; c <= 40; ++c) page.put(c, 3, {'=', attribute(14, 1)});
  }
}

// Editing keys in a field that ends in blanks up to the end of the row, on a terminal with
// bce and rep: the blanks already shown are never drawn again, so an erased letter is
// Backspace, a blank and Backspace.
TEST(Renderer, AnEditRepeatsNothingTheTerminalAlreadyShows) {
  const std::uint8_t field = attribute(5, 7);
  Screen page;
  for (int c = 33; c <= 80; ++c) page.put(c, 8, {' ', field});
  const auto type = [&](std::string_view text, int cursor) {
    for (int c = 33; c <= 80; ++c) {
      const std::size_t i = static_cast<std::size_t>(c - 33);
      page.put(c, 8, {static_cast<std::uint8_t>(i < text.size() ? text[i] : ' '), field});
    }
    page.move_to(cursor, 8);
  };
  Renderer r(Renderer::Colors::standard, Renderer::Glyphs::utf8, Renderer::Shapes::decscusr,
             {.erase_in_colour = true, .repeat = true});
  TinyTerminal t(80, 25);
  type("", 33);
  t.feed(r.frame(page));
  type("abc", 36);
  t.feed(r.frame(page));
  struct Step {
    std::string_view text;
    int cursor;
    std::string want;
  };
  const Step steps[] = {
      {"ab", 35, "\b \b"},  // Backspace at the end
      {"ab", 33, "\b\b"},   // Home
      {"b", 33, "b \b\b"},  // Delete at Home
      {"xb", 34, "xb\b"},   // a letter inserted
  };
  for (const Step& s : steps) {
    type(s.text, s.cursor);
    const std::string out = r.frame(page);
    EXPECT_EQ(out, s.want) << s.text;
    t.feed(out);
    expect_shows(t, page, Renderer::Colors::standard, std::string(s.text));
  }
  type("abc", 33);
  r.frame(page);
  type("bc", 33);
  const std::string del = r.frame(page);
  EXPECT_LE(del.size(), 7u) << "Delete at Home of abc: " << del;
}

// The Linux console leaves bold on until SGR 22 or 0: a normal colour after a bright one
// takes SGR 22 first, and a bright one is bold with 30-37, never 90-97.
TEST(Renderer, EightColoursGoBrightByBoldAndBackBySgr22) {
  struct Case {
    std::uint8_t from, to;
    std::string sgr;
  };
  const Case cases[] = {
      {attribute(8, 7), attribute(1, 7), "\x1b[22;34m"},
      {attribute(9, 7), attribute(1, 7), "\x1b[22m"},
      {attribute(1, 7), attribute(9, 7), "\x1b[1m"},
      {attribute(7, 0), attribute(14, 4), "\x1b[1;33;41m"},
      {attribute(15, 0), attribute(14, 0), "\x1b[33m"},
      {attribute(15, 0), attribute(7, 1), "\x1b[22;44m"},
  };
  for (const Case& c : cases) {
    Screen page;
    page.set_colors(c.from);
    page.clear();
    page.set_cursor_visible(false);
    Renderer r(Renderer::Colors::eight);
    TinyTerminal t(80, 25, TinyTerminal::Model{.linux_colours = true});
    t.feed(r.frame(page));
    page.put(2, 1, {'c', c.to});
    const std::string out = r.frame(page);
    EXPECT_EQ(out, "\x1b[;2H" + c.sgr + "c") << int(c.from) << " -> " << int(c.to);
    t.feed(out);
    expect_shows(t, page, Renderer::Colors::eight, std::to_string(c.to));
  }
}

// A full frame draws every cell, whatever it holds: no glyph and attribute pair may be
// taken for one the terminal already shows (NUL in blinking bright white on grey is a cell
// a program can write like any other).
TEST(Renderer, AFullFrameDrawsCellsOfEveryGlyphAndAttribute) {
  Screen page;
  page.set_cursor_visible(false);
  for (int i = 0; i < kColumns * kRows; ++i) {
    // Every attribute with glyph 0, then with a blank and a block.
    const std::uint8_t glyphs[] = {0, ' ', 0xDB};
    page.put(i % kColumns + 1, i / kColumns + 1,
             {glyphs[(i / 256) % 3], static_cast<std::uint8_t>(i % 256)});
  }
  for (const bool able : {false, true}) {
    SCOPED_TRACE(able);
    Renderer r(Renderer::Colors::standard, Renderer::Glyphs::utf8, Renderer::Shapes::decscusr,
               {.erase_in_colour = able, .repeat = able});
    TinyTerminal first(80, 25);
    first.feed(r.frame(page));
    expect_shows(first, page, Renderer::Colors::standard, "first frame");
    r.invalidate();
    TinyTerminal again(80, 25);
    again.feed(r.frame(page));
    expect_shows(again, page, Renderer::Colors::standard, "after invalidate()");
  }
}

// A terminal that adds CR to each LF itself gets the line end as LF alone, in frames and
// in the notice alike.
TEST(Renderer, TheLineEndIsLfAloneWhereTheTerminalAddsTheCr) {
  for (const bool adds_cr : {false, true}) {
    SCOPED_TRACE(adds_cr);
    const std::string line_end = adds_cr ? "\n" : "\r\n";
    Screen page;
    page.set_cursor_visible(false);
    Renderer r;
    r.set_lf_adds_cr(adds_cr);
    r.frame(page);
    page.put(1, 1, {'a', attribute(7, 0)});
    r.frame(page);
    page.put(1, 2, {'b', attribute(7, 0)});
    EXPECT_EQ(r.frame(page), line_end + "b");
    EXPECT_NE(r.too_small_notice(60, 20).find("60x20." + line_end + "Please"), std::string::npos);
  }
}

TEST(Renderer, TypingAtTheCursorNeedsNoMove) {
  Screen page;
  page.move_to(5, 3);
  Renderer r;
  r.frame(page);
  page.put(5, 3, {'a', attribute(7, 0)});
  page.move_to(6, 3);
  EXPECT_EQ(r.frame(page), "a");
}

TEST(Renderer, SgrCarriesOnlyThePartsThatDiffer) {
  struct Case {
    Renderer::Colors colors;
    std::uint8_t from, to;
    std::string sgr;
  };
  const Case cases[] = {
      {Renderer::Colors::truecolor, attribute(7, 0), attribute(6, 0), "\x1b[38;2;170;85;0m"},
      {Renderer::Colors::truecolor, attribute(7, 0), attribute(7, 1), "\x1b[48;2;0;0;170m"},
      {Renderer::Colors::standard, attribute(7, 0), attribute(1, 0), "\x1b[34m"},
      {Renderer::Colors::standard, attribute(7, 0), attribute(6, 0), "\x1b[33m"},
      {Renderer::Colors::standard, attribute(7, 0), attribute(9, 0), "\x1b[94m"},
      {Renderer::Colors::standard, attribute(7, 0), attribute(14, 4), "\x1b[93;41m"},
      {Renderer::Colors::standard, attribute(7, 0), attribute(7, 3), "\x1b[46m"},
  };
  for (const Case& c : cases) {
    Screen page;
    page.set_cursor_visible(false);
    page.put(1, 1, {'a', c.from});
    page.put(2, 1, {'b', c.from});
    Renderer r(c.colors);
    r.frame(page);
    page.put(2, 1, {'c', c.to});
    EXPECT_EQ(r.frame(page), "\x1b[;2H" + c.sgr + "c") << int(c.from) << " -> " << int(c.to);
  }
}

TEST(Renderer, CursorVisibilityAndShapeFollowThePage) {
  Screen page;
  Renderer r;
  TinyTerminal t(80, 25);
  struct Step {
    bool visible;
    int top, bottom, style;
  };
  for (const Step& s : {Step{true, 6, 7, 4}, Step{true, 0, 7, 2}, Step{false, 0, 7, 2},
                        Step{true, 7, 7, 4}, Step{true, 2, 7, 2}}) {
    page.set_cursor_visible(s.visible);
    page.set_cursor_shape(s.top, s.bottom);
    t.feed(r.frame(page));
    EXPECT_EQ(t.visible(), s.visible) << s.top << "-" << s.bottom;
    EXPECT_EQ(t.style(), s.style) << s.top << "-" << s.bottom;
  }
}

TEST(Renderer, TheLinuxConsoleGetsItsOwnCursorShapes) {
  Screen page;
  Renderer r(Renderer::Colors::standard, Renderer::Glyphs::utf8, Renderer::Shapes::linux_console);
  page.set_cursor_shape(0, 7);
  const std::string block = r.frame(page);
  EXPECT_NE(block.find("\x1b[?6c"), std::string::npos) << "a full block";
  page.set_cursor_shape(6, 7);
  EXPECT_NE(r.frame(page).find("\x1b[?2c"), std::string::npos) << "an underline";
  const std::string out = r.leave(page.cursor());
  EXPECT_NE(out.find("\x1b[?0c"), std::string::npos) << "the default at exit";
  EXPECT_EQ((block + out).find(" q"), std::string::npos) << "no DECSCUSR";
}

// On a terminal wider than the page that erases in colour, no erase paints past column 80:
// the rest of every row stays in the terminal's default background, first frame and after.
TEST(Renderer, AWiderTerminalKeepsItsDefaultBackgroundBesideThePage) {
  Screen page;
  for (int row = 1; row <= kRows; ++row) {
    for (int c = 1; c <= kColumns; ++c) page.put(c, row, {' ', attribute(0, 7)});
  }
  for (int c = 1; c <= 10; ++c) page.put(c, 5, {'x', attribute(1, 7)});
  const auto beside_is_default = [](const TinyTerminal& t, const std::string& what) {
    for (int row = 1; row <= 30; ++row) {
      for (int c = kColumns + 1; c <= 100; ++c) {
        ASSERT_EQ(t.at(c, row).bg, -1) << what << ": cell (" << c << ", " << row << ")";
      }
    }
  };
  Renderer r(Renderer::Colors::standard, Renderer::Glyphs::utf8, Renderer::Shapes::decscusr,
             {.erase_in_colour = true, .repeat = true});
  TinyTerminal t(100, 30);
  t.feed(r.frame_for(page, 100, 30));
  expect_shows(t, page, Renderer::Colors::standard, "first frame");
  beside_is_default(t, "first frame");
  for (int c = 1; c <= 10; ++c) page.put(c, 5, {' ', attribute(0, 7)});  // the row blank again
  t.feed(r.frame_for(page, 100, 30));
  expect_shows(t, page, Renderer::Colors::standard, "row cleared");
  beside_is_default(t, "row cleared");
  // Back to 80 columns: erases again.
  for (int c = 1; c <= 10; ++c) page.put(c, 5, {'x', attribute(1, 7)});
  TinyTerminal narrow(80, 25);
  const std::string first = r.frame_for(page, 80, 25);
  narrow.feed(first);
  expect_shows(narrow, page, Renderer::Colors::standard, "80 columns");
  EXPECT_LT(first.size(), 250u) << "erased in colour where that stays on the page";
}

// The Linux console draws its cursor in the foreground of the cell under it: a blank there
// is drawn in the page's own foreground, whatever the erase or the rewrite before it left.
TEST(Renderer, TheLinuxConsoleCursorShowsTheForegroundOfTheCellUnderIt) {
  using Model = TinyTerminal::Model;
  Screen page;
  for (int c = 41; c <= kColumns; ++c) page.put(c, 5, {' ', attribute(3, 1)});
  page.put(50, 5, {' ', attribute(14, 1)});
  for (int c = 1; c <= 40; ++c) page.put(c, 5, {'=', attribute(3, 1)});
  page.move_to(50, 5);
  page.set_cursor_visible(true);
  Renderer r(Renderer::Colors::eight, Renderer::Glyphs::utf8, Renderer::Shapes::linux_console,
             {.erase_in_colour = true});
  TinyTerminal t(80, 25, Model{.linux_colours = true});
  t.feed(r.frame(page));
  EXPECT_EQ(t.at(50, 5), expected(page.at(50, 5), Renderer::Colors::eight)) << "first frame";
  // The cursor moves onto another blank of the erased run, left in the erase's foreground.
  page.put(60, 5, {' ', attribute(12, 1)});
  page.move_to(60, 5);
  t.feed(r.frame(page));
  EXPECT_EQ(t.at(60, 5), expected(page.at(60, 5), Renderer::Colors::eight)) << "after a move";
  expect_shows(t, page, Renderer::Colors::eight, "the page");
}

// Leaving gives the terminal its defaults back and puts its cursor at the start of a fresh
// line below the picture, wherever the page's cursor stands (it is hidden here, in black on
// black, as the programs may leave it), so that a shell's prompt never lands inside it.
TEST(Renderer, LeaveRestoresDefaultsAndGoesToAFreshLineBelowThePicture) {
  struct Case {
    const char* what;
    std::function<void(Screen&)> draw;
    int row;  // where the terminal's cursor ends
  };
  const Case cases[] = {
      {"a blank page", [](Screen&) {}, 1},
      {"text on row 7, the page's cursor above it",
       [](Screen& s) {
         s.put(20, 7, {'Y', attribute(15, 1)});
         s.move_to(30, 3);
       },
       8},
      {"a coloured blank on row 12 is part of the picture",
       [](Screen& s) {
         s.put(5, 4, {'a', 7});
         s.put(70, 12, {' ', attribute(7, 4)});
       },
       13},
      {"ink in black on black and blanks in colour do not count",
       [](Screen& s) {
         s.put(5, 4, {'a', 7});
         s.put(9, 20, {0xDB, attribute(0, 0)});
         s.put(9, 21, {' ', attribute(14, 0)});
         s.put(9, 22, {0xFF, attribute(14, 0)});
       },
       5},
      {"the page's cursor below the picture",
       [](Screen& s) {
         s.put(1, 2, {'a', 7});
         s.move_to(40, 18);
       },
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen page;
    page.set_colors(attribute(0, 0));
    page.clear();
    c.draw(page);
    page.set_cursor_visible(false);
    Renderer r;
    TinyTerminal t(80, 25);
    t.feed(r.frame(page));
    const TinyTerminal shown = t;
    t.feed(r.leave(page.cursor()));
    EXPECT_TRUE(t.visible());
    EXPECT_EQ(t.style(), 0);
    EXPECT_EQ(t.fg(), -1);
    EXPECT_EQ(t.bg(), -1);
    EXPECT_EQ(t.column(), 1);
    EXPECT_EQ(t.row(), c.row);
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        ASSERT_EQ(t.at(column, row), shown.at(column, row)) << "the picture stays";
      }
    }
    EXPECT_NE(r.frame(page).find("\x1b[2J"), std::string::npos) << "full redraw after";
  }
}

// A picture down to row 25 scrolls up by one, its rows intact, and the fresh line below it
// takes none of the page's colours, on a terminal that erases in the current background.
TEST(Renderer, APictureThatReachesTheLastRowScrollsUpByOneOnLeaving) {
  Screen page;
  page.set_colors(attribute(15, 1));
  page.clear();  // blue to the last cell
  page.put(1, 1, {'T', attribute(14, 1)});
  page.put(80, 25, {'Z', attribute(14, 4)});
  page.move_to(10, 5);
  for (const bool bce : {false, true}) {
    SCOPED_TRACE(bce ? "bce" : "no bce");
    Renderer r(Renderer::Colors::standard, Renderer::Glyphs::utf8, Renderer::Shapes::decscusr,
               {.erase_in_colour = bce});
    TinyTerminal t(80, 25, TinyTerminal::Model{.scrolls = true});
    t.feed(r.frame(page));
    t.feed(r.leave(page.cursor()));
    EXPECT_EQ(t.column(), 1);
    EXPECT_EQ(t.row(), 25);
    EXPECT_EQ(t.at(1, 1).glyph, U' ') << "row 2 moved up to row 1";
    EXPECT_EQ(t.at(1, 1).bg, 4);
    EXPECT_EQ(t.at(80, 24), (TinyTerminal::Cell{'Z', 11, 1}));
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(t.at(column, 25), (TinyTerminal::Cell{' ', -1, -1})) << column;
    }
    EXPECT_EQ(t.fg(), -1);
  }
}

// The board family leaves the cursor where the page has it: a board goes on from there.
TEST(Renderer, OnABoardLeaveKeepsTheCursorWhereThePageHasIt) {
  Screen page;
  page.put(1, 25, {'x', 7});
  page.move_to(30, 12);
  page.set_cursor_visible(false);  // the terminal's cursor stays after the last glyph drawn
  Renderer r(Renderer::Colors::standard, Renderer::Glyphs::cp437, Renderer::Shapes::decscusr, {},
             Renderer::Family::board);
  r.frame(page);
  const std::string out = r.leave(page.cursor());
  EXPECT_TRUE(out.starts_with("\x1b[12;30H")) << out;
  EXPECT_EQ(out.find('\n'), std::string::npos);
}

// After the too-small notice the next output starts below its last line.
TEST(Renderer, LeavingTheNoticeEndsItsLastLine) {
  Renderer r;
  r.frame(Screen{});
  TinyTerminal t(80, 25);
  t.feed(r.frame_for(Screen{}, 60, 20));
  t.feed(r.leave(Screen{}.cursor()));
  EXPECT_EQ(t.column(), 1);
  EXPECT_EQ(t.row(), 3);
}

TEST(Renderer, TooSmallNoticeNamesBothSizesAndTheNextFrameIsFull) {
  Renderer r;
  r.frame(Screen{});
  const std::string notice = r.too_small_notice(60, 20);
  EXPECT_NE(notice.find("60x20"), std::string::npos);
  EXPECT_NE(notice.find("80x25"), std::string::npos);
  TinyTerminal t(80, 25);
  t.feed(notice);
  Screen page;
  page.put(80, 25, {'Z', attribute(15, 1)});
  t.feed(r.frame(page));
  expect_shows(t, page, Renderer::Colors::truecolor, "after the notice");
}

// A page that has not changed since the last frame is drawn whole again once the terminal
// may have lost it: after invalidate() (a resize, a suspension), leave() and the too-small
// notice. A terminal that starts out empty then shows the page.
TEST(Renderer, AnUnchangedPageIsDrawnWholeWhenTheTerminalMayHaveLostIt) {
  std::mt19937 rng(1225);
  const Screen page = random_page(rng);
  struct Way {
    const char* what;
    std::function<std::string(Renderer&)> forget;  // what the renderer sends meanwhile
  };
  const Way ways[] = {
      {"invalidate",
       [](Renderer& r) {
         r.invalidate();
         return std::string();
       }},
      {"leave", [&page](Renderer& r) { return r.leave(page.cursor()); }},
      {"too small", [&page](Renderer& r) { return r.frame_for(page, 60, 20); }},
  };
  for (const Way& way : ways) {
    Renderer r;
    r.frame(page);
    (void)way.forget(r);
    TinyTerminal fresh(80, 25);
    fresh.feed(r.frame_for(page, 80, 25));
    expect_shows(fresh, page, Renderer::Colors::truecolor, way.what);
  }
}

TEST(Renderer, Cp437GlyphsAreRawBytesAndControlsNeverReachTheTerminal) {
  Screen page;
  for (int b = 0; b < 256; ++b) page.put(b % 80 + 1, b / 80 + 1, {static_cast<std::uint8_t>(b), 7});
  Renderer r(Renderer::Colors::standard, Renderer::Glyphs::cp437);
  TinyTerminal t(80, 25, /*cp437=*/true);
  t.feed(r.frame(page));  // the model fails on any control byte
  // Every glyph from 0x80 up as itself, C1 bytes (é, ü, Ç...) among them: a terminal for
  // code page 437 shows them as glyphs; only 0x9B, CSI on the Linux console, has a stand-in.
  for (int b = 0x80; b < 256; ++b) {
    EXPECT_EQ(t.at(b % 80 + 1, b / 80 + 1).glyph,
              b == 0x9B ? U'c' : cp437_unicode(static_cast<std::uint8_t>(b)));
  }
  EXPECT_EQ(t.at(1, 1).glyph, U' ');
}

}  // namespace
}  // namespace console::vt
