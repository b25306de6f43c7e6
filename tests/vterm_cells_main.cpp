// Feeds a byte stream to libvterm (an 80x25 screen) and prints the cells it shows, one a
// line as `row column codepoint fg bg bold` (colours as d, iN or rRRGGBB), then
// `cursor column row visible`: the grid form of tools/cells.py.
//
//   vterm_cells FILE
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "vterm_screen.h"

namespace {

std::string colour(const e2e::Color& c) {
  if (c.is_default) return "d";
  if (c.index >= 0) return "i" + std::to_string(c.index);
  char buf[8];
  std::snprintf(buf, sizeof buf, "r%02x%02x%02x", c.rgb.r, c.rgb.g, c.rgb.b);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vterm_cells FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  e2e::VirtualTerminal vt(80, 25);
  vt.feed(bytes);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const e2e::CellView c = vt.cell(column, row);
      std::printf("%d %d %x %s %s %d\n", row, column,
                  static_cast<unsigned>(c.glyph ? c.glyph : U' '), colour(c.fg).c_str(),
                  colour(c.bg).c_str(), c.bold ? 1 : 0);
    }
  }
  const e2e::CursorView cursor = vt.cursor();
  std::printf("cursor %d %d %d\n", cursor.column, cursor.row, cursor.visible ? 1 : 0);
  return 0;
}
