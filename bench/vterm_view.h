// What a terminal shows after a stream of output, read back through libvterm's screen
// layer: glyphs, colours as PC colour numbers, and the cursor.
#pragma once

#include <string_view>

#include "console/screen.h"

struct VTerm;
struct VTermScreen;

namespace bench {

class VtermView {
 public:
  VtermView();  // 80x25, UTF-8 input
  ~VtermView();
  VtermView(const VtermView&) = delete;
  VtermView& operator=(const VtermView&) = delete;

  void feed(std::string_view bytes);

  // Positions are (column, row), 1-based.
  char32_t glyph(int column, int row) const;  // a blank for an empty cell
  // The PC colour number whose VGA colour (24-bit) or standard colour (16-colour index)
  // the cell has; the terminal's defaults count as light grey on black; -1 for any other.
  int foreground(int column, int row) const;
  int background(int column, int row) const;

  // Whether every cell shows the page's glyph and background, and its foreground where the
  // glyph has visible ink (not a blank), and the cursor stands where the page's does when
  // the page shows it.
  bool shows(const console::Screen& page) const;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace bench
