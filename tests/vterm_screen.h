// What a real terminal would show for a stream of output bytes, read back through libvterm:
// cells (glyph and colours), the cursor (place, visibility, shape). Positions are
// (column, row), 1-based, as everywhere in the project.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace e2e {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Rgb& c);
};

// A cell colour as the terminal holds it: the terminal's default, a palette index (SGR
// 30-37, 40-47, 90-97) or 24-bit. `rgb` is filled in every case (libvterm's palette for
// indexed and default colours).
struct Color {
  bool is_default = false;
  int index = -1;  // -1 when not an indexed colour
  Rgb rgb;
};

struct CellView {
  char32_t glyph = U' ';
  Color fg, bg;
  bool bold = false;
  std::string text() const;  // the glyph as UTF-8
};

struct CursorView {
  int column = 1, row = 1;
  bool visible = true;
  // libvterm's shape: 1 block, 2 underline, 3 bar; `blink` as DECSCUSR set it.
  int shape = 1;
  bool blink = true;
};

// The PC colour `pc` (0-15) in the exact VGA palette, as 24-bit terminals get it.
Rgb vga(int pc);
// The palette index a 16-colour terminal gets for PC colour `pc`: SGR order (red-green-blue
// from bit 0), bright colours 8-15.
int ansi_index(int pc);
// The PC colour (0-15) that `color` shows: the one whose VGA colour it is in 24-bit, the one
// of its standard colour index; `default_pc` for the terminal's default; -1 for any other.
int pc_color(const Color& color, int default_pc);

class VirtualTerminal {
 public:
  VirtualTerminal(int columns, int rows);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void feed(std::string_view bytes);
  void resize(int columns, int rows);
  int columns() const { return columns_; }
  int rows() const { return rows_; }

  // Pre: the position is on the screen.
  CellView cell(int column, int row) const;
  // UTF-8 text of `row` from `first` to `last` (the last column when 0).
  std::string row_text(int row, int first = 1, int last = 0) const;
  // Every row, one line each, for failure messages.
  std::string dump() const;
  CursorView cursor() const;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  int columns_, rows_;
  bool visible_ = true;
  int shape_ = 1;
  bool blink_ = true;
  friend struct VirtualTerminalCallbacks;
};

}  // namespace e2e
