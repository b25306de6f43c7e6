/*
 * Wraps a libvterm terminal so that tests can compare what a byte stream leaves on the screen.
 * Bytes go in through feed(); cell(), row_text() and dump() then read the grid back, each built on
 * the one before. Cursor visibility, shape and blink arrive by callback while input is parsed and
 * are kept in the object, whereas the cursor position is asked for on demand. Callers count from 1
 * and libvterm from 0, so positions are shifted at that border.
 */
#include "vterm_screen.h"

#include <vterm.h>

#include <cstdio>

namespace e2e {

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
  return os << buf;
}

Rgb vga(int pc) {
  static constexpr Rgb kPalette[16] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
  return kPalette[pc & 15];
}

// Swaps bits 0 and 2 and keeps bits 1 and 3: PC 1 (blue) gives 4, PC 12 (bright red, binary 1100)
// gives 9.
int ansi_index(int pc) { return (pc & 8) | (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

int pc_color(const Color& color, int default_pc) {
  if (color.is_default) return default_pc;
  // The index order swaps red and blue against PC order both ways: the map is its own
  // inverse.
  if (color.index >= 0) return color.index < 16 ? ansi_index(color.index) : -1;
  // A 24-bit colour must equal a palette entry exactly; one step off in a single channel gives -1.
  for (int pc = 0; pc < 16; ++pc) {
    if (vga(pc) == color.rgb) return pc;
  }
  return -1;
}

// Picks the shortest UTF-8 form by range: U+2588 takes the three-byte branch and becomes E2 96 88.
std::string CellView::text() const {
  std::string s;
  const auto c = static_cast<std::uint32_t>(glyph);
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Cursor properties come through libvterm's screen callbacks.
struct VirtualTerminalCallbacks {
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<VirtualTerminal*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        self->visible_ = val->boolean != 0;
        break;
      case VTERM_PROP_CURSORSHAPE:
        self->shape_ = val->number;
        break;
      case VTERM_PROP_CURSORBLINK:
        self->blink_ = val->boolean != 0;
        break;
      default:
        break;
    }
    return 1;
  }
};

namespace {

// Slots are positional: settermprop has to stay fourth.
const VTermScreenCallbacks kCallbacks = {
    nullptr, nullptr, nullptr, VirtualTerminalCallbacks::settermprop,
    nullptr, nullptr, nullptr, nullptr};

}  // namespace

VirtualTerminal::VirtualTerminal(int columns, int rows)
    : vt_(vterm_new(rows, columns)), columns_(columns), rows_(rows) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Registered before the reset, so the cursor properties that the reset sets already reach this
  // object. libvterm keeps the raw `this`, so the object must stay at its address.
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_reset(screen_, 1);
}

// The screen belongs to the terminal and goes with it.
VirtualTerminal::~VirtualTerminal() { vterm_free(vt_); }

void VirtualTerminal::feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void VirtualTerminal::resize(int columns, int rows) {
  vterm_set_size(vt_, rows, columns);
  columns_ = columns;
  rows_ = rows;
}

CellView VirtualTerminal::cell(int column, int row) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
  CellView v;
  // An unwritten cell holds 0 and reads as a space; combining marks after the first code point are
  // left out.
  v.glyph = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
  v.bold = c.attrs.bold != 0;
  const auto convert = [this](VTermColor col, bool is_default) {
    Color out;
    out.is_default = is_default;
    // The index is read first because the conversion below overwrites `col` with RGB.
    if (VTERM_COLOR_IS_INDEXED(&col)) out.index = col.indexed.idx;
    vterm_screen_convert_color_to_rgb(screen_, &col);
    out.rgb = {col.rgb.red, col.rgb.green, col.rgb.blue};
    return out;
  };
  v.fg = convert(c.fg, VTERM_COLOR_IS_DEFAULT_FG(&c.fg));
  v.bg = convert(c.bg, VTERM_COLOR_IS_DEFAULT_BG(&c.bg));
  return v;
}

std::string VirtualTerminal::row_text(int row, int first, int last) const {
  if (last == 0) last = columns_;
  std::string s;
  for (int column = first; column <= last; ++column) s += cell(column, row).text();
  return s;
}

std::string VirtualTerminal::dump() const {
  std::string s;
  for (int row = 1; row <= rows_; ++row) {
    char label[16];
    std::snprintf(label, sizeof label, "%2d|", row);
    s += label;
    s += row_text(row);
    s += "|\n";
  }
  return s;
}

CursorView VirtualTerminal::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.col + 1, pos.row + 1, visible_, shape_, blink_};
}

}  // namespace e2e
