// pty_probe: a small program for the end-to-end tests of the terminal host. It draws a
// known page through run_in_terminal and shows the DOS bytes of every key it gets.
//
// The page: row 1 "PROBE READY" yellow on blue; row 2 an 'X' in each foreground colour
// 0-15 (columns 1-16, on black); row 3 a blank in each background colour 0-7 (columns
// 1-8); rows 4-7 all 256 code page 437 glyphs, 64 a row; row 11 the bytes of the last key
// in hex ("00 48" for Up); row 12 the number of keys; the cursor after "> " on row 20.
//
// Keys: digits build an exit status, F12 ends with it (0 when none was typed); 'h' hides
// the cursor, 'b' sets black on black (the key display then shows in it), 'k' sets a block
// cursor (scan lines 0-7), 'm' moves the cursor to column 40, row 12, 'l' writes "LAST" at
// the start of row 25.
//
// With the argument "poll", it draws the page and then only asks whether a key is
// waiting, every 20 ms, and ends with status 255 without reading it.
#include <cstdio>
#include <cstring>
#include <string>

#include "terminal/terminal.h"

namespace {

bool g_poll_mode = false;

void draw_page(console::Console& con) {
  con.set_colors(7, 0);
  con.clear();
  con.set_colors(14, 1);
  con.print("PROBE READY");
  console::Screen& s = con.screen();
  for (int pc = 0; pc < 16; ++pc) s.put(1 + pc, 2, {'X', console::attribute(pc, 0)});
  for (int bg = 0; bg < 8; ++bg) s.put(1 + bg, 3, {' ', console::attribute(7, bg)});
  for (int b = 0; b < 256; ++b) {
    s.put(1 + b % 64, 4 + b / 64, {static_cast<std::uint8_t>(b), console::attribute(7, 0)});
  }
  con.set_colors(7, 0);
  con.move_cursor(1, 10);
  con.print("Keys:");
  con.move_cursor(1, 20);
  con.print("> ");
}

int probe(console::Console& con) {
  draw_page(con);
  if (g_poll_mode) {
    while (!con.key_waiting()) con.delay(20);
    return 255;
  }
  int status = 0, keys = 0;
  for (;;) {
    const console::Key key = con.wait_key();
    ++keys;
    if (key.extended() && key.scan == console::scan::f12) return status;
    if (key.code >= '0' && key.code <= '9') {
      status = (status * 10 + (key.code - '0')) % 256;
    } else if (key.code == 'h') {
      con.hide_cursor();
    } else if (key.code == 'b') {
      con.set_colors(0, 0);
    } else if (key.code == 'l') {
      con.screen().put(1, 25, {'L', console::attribute(7, 0)});
      con.screen().put(2, 25, {'A', console::attribute(7, 0)});
      con.screen().put(3, 25, {'S', console::attribute(7, 0)});
      con.screen().put(4, 25, {'T', console::attribute(7, 0)});
    } else if (key.code == 'k') {
      con.locate({.top = 0, .bottom = 7});
    } else if (key.code == 'm') {
      con.move_cursor(40, 12);
    }
    // The key's bytes, in the current colours; the cursor stays where it is.
    char text[32];
    if (key.extended()) {
      std::snprintf(text, sizeof text, "00 %02X   ", key.scan);
    } else {
      std::snprintf(text, sizeof text, "%02X      ", key.code);
    }
    const console::Cursor at = con.screen().cursor();
    con.move_cursor(1, 11);
    con.print(text);
    std::snprintf(text, sizeof text, "Count: %d", keys);
    con.move_cursor(1, 12);
    con.print(text);
    con.move_cursor(at.column, at.row);
  }
}

}  // namespace

int main(int argc, char** argv) {
  g_poll_mode = argc > 1 && std::strcmp(argv[1], "poll") == 0;
  return console::posix::finish(console::terminal::run_in_terminal(probe));
}
