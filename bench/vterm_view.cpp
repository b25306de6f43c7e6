/*
 * Feeds output bytes to a libvterm terminal and compares the resulting screen with an expected
 * page. feed() advances the terminal's state, which carries over from call to call; the accessors
 * read single cells back, converted to PC colour numbers and blanks, and shows() checks a whole
 * page through them. The screen layer belongs to vt_ and is freed with it.
 */
#include "vterm_view.h"

#include <vterm.h>

#include <cstdint>

#include "console/cp437.h"

namespace bench {
namespace {

// The VGA palette by PC colour number.
constexpr std::uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Bit 3 (bright) and bit 1 (green) keep their places while bits 0 and 2 swap: index 3, yellow,
// becomes 6, and index 12, bright blue, becomes 9. An RGB colour must equal a palette entry
// exactly, otherwise the result is -1.
int pc_color(const VTermColor& color, bool is_default, int default_pc) {
  if (is_default) return default_pc;
  if (VTERM_COLOR_IS_INDEXED(&color)) {
    const int i = color.indexed.idx;
    if (i >= 16) return -1;
    // Standard colours are red-green-blue from bit 0, PC colours blue-green-red.
    return (i & 8) | (i & 2) | ((i & 1) << 2) | ((i & 4) >> 2);
  }
  const std::uint32_t rgb =
      (std::uint32_t{color.rgb.red} << 16) | (std::uint32_t{color.rgb.green} << 8) | color.rgb.blue;
  for (int pc = 0; pc < 16; ++pc) {
    if (kVga[pc] == rgb) return pc;
  }
  return -1;
}

bool blank(char32_t c) { return c == U' ' || c == U'\u00A0'; }

}  // namespace

VtermView::VtermView() : vt_(vterm_new(console::kRows, console::kColumns)) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

VtermView::~VtermView() { vterm_free(vt_); }

void VtermView::feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

namespace {
VTermScreenCell cell_at(VTermScreen* screen, int column, int row) {
  // Zeroed first, so a cell that libvterm does not fill in reads as a blank. Its positions are
  // 0-based with the row first: column 80, row 25 is {24, 79}.
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
  return cell;
}
}  // namespace

char32_t VtermView::glyph(int column, int row) const {
  const VTermScreenCell cell = cell_at(screen_, column, row);
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

int VtermView::foreground(int column, int row) const {
  const VTermScreenCell cell = cell_at(screen_, column, row);
  return pc_color(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg), 7);
}

int VtermView::background(int column, int row) const {
  const VTermScreenCell cell = cell_at(screen_, column, row);
  return pc_color(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg), 0);
}

bool VtermView::shows(const console::Screen& page) const {
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      const console::Cell want = page.at(column, row);
      const char32_t g = console::cp437_unicode(want.glyph);
      const char32_t shown = glyph(column, row);
      // A space and a no-break space look the same, so either may stand for the other; the
      // background must still match.
      if (shown != g && !(blank(shown) && blank(g))) return false;
      if (background(column, row) != console::background_of(want.attr)) return false;
      if (!blank(g) && foreground(column, row) != console::foreground_of(want.attr)) return false;
    }
  }
  // A cursor the page hides has no position to compare.
  if (page.cursor().visible) {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    if (pos.row != page.cursor().row - 1 || pos.col != page.cursor().column - 1) return false;
  }
  return true;
}

}  // namespace bench
