#include "package/window_kit.h"

#include <string>

namespace package {
namespace {

constexpr char kTopLeft = '\xC9', kTopRight = '\xBB', kBottomLeft = '\xC8', kBottomRight = '\xBC',
               kHorizontal = '\xCD', kVertical = '\xBA', kBlock = '\xDB';

// The rectangle a box and its shadow cover, corners included.
console::Rect saved_rect(int col1, int row1, int col2, int row2) {
  return {col1, row1, col2 + 2, row2 + 1};
}

// Writes `count` copies of `glyph` from (column, row) to the right.
void run_of(console::Console& con, int column, int row, int count, char glyph) {
  if (count <= 0) return;
  con.move_cursor(column, row);
  con.print(std::string(static_cast<std::size_t>(count), glyph));
}

int bar_row(int topbot) { return topbot == 1 ? 1 : 24; }

}  // namespace

void dialog_box(State& s, int col1, int row1, int col2, int row2, int boxnum,
                std::string_view title) {
  console::Console& con = s.con;
  con.set_colors(color::white, color::cyan);
  const console::Rect area = saved_rect(col1, row1, col2, row2);
  if (boxnum < 0 || boxnum >= kBoxSlots || !area.inside_page() || col2 - col1 < 1 ||
      row2 - row1 < 1) {
    return;
  }
  s.boxbuffer[static_cast<std::size_t>(boxnum)] = con.screen().save(area);

  // Border: the edges, then the corners.
  const int inner_width = col2 - col1 - 1;
  run_of(con, col1 + 1, row1, inner_width, kHorizontal);
  run_of(con, col1 + 1, row2, inner_width, kHorizontal);
  for (int row = row1 + 1; row < row2; ++row) {
    run_of(con, col1, row, 1, kVertical);
    run_of(con, col2, row, 1, kVertical);
  }
  run_of(con, col1, row1, 1, kTopLeft);
  run_of(con, col2, row1, 1, kTopRight);
  run_of(con, col1, row2, 1, kBottomLeft);
  run_of(con, col2, row2, 1, kBottomRight);

  // Interior: full blocks in cyan on cyan, row by row.
  con.set_foreground(color::cyan);
  for (int row = row1 + 1; row < row2; ++row) run_of(con, col1 + 1, row, inner_width, kBlock);

  // Shadow: solid dark grey, the bottom first, then the right side from the top down.
  con.set_colors(color::dark_grey, color::black);
  run_of(con, col1 + 2, row2 + 1, col2 - col1 + 1, kBlock);
  for (int row = row1 + 1; row <= row2; ++row) run_of(con, col2 + 1, row, 2, kBlock);

  // Title over the top border; integer division places odd lengths.
  con.set_colors(color::white, color::cyan);
  const int length = static_cast<int>(title.size());
  con.move_cursor(col1 + ((col2 - col1) / 2 - length / 2), row1);
  con.print(title);
  con.set_foreground(color::white);
}

void clear_dialog_box(State& s, int col1, int row1, int col2, int row2, int boxnum) {
  if (boxnum < 0 || boxnum >= kBoxSlots) return;
  std::vector<std::uint8_t>& slot = s.boxbuffer[static_cast<std::size_t>(boxnum)];
  s.con.screen().restore(saved_rect(col1, row1, col2, row2), slot);
  std::vector<std::uint8_t>().swap(slot);  // frees the block
}

void title_line(State& s, std::string_view message, int topbot) {
  clear_title(s, topbot);
  s.con.set_colors(color::white, color::blue);
  s.con.move_cursor(40 - static_cast<int>(message.size()) / 2, bar_row(topbot));
  s.con.print(message);
}

void clear_title(State& s, int topbot) {
  s.con.set_foreground(color::blue);
  // One block a column; the last one wraps the cursor to the row below.
  const int row = bar_row(topbot);
  for (int column = 1; column <= console::kColumns; ++column) run_of(s.con, column, row, 1, kBlock);
}

}  // namespace package
