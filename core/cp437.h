// Code page 437 glyphs as Unicode: 0x00 shows as a blank, 0x01-0x1F and 0x7F as the PC's
// own symbols.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

// UTF-8 encoding of the glyph of `byte` (1 to 3 bytes).
std::string_view cp437_utf8(std::uint8_t byte);
// The code point of the glyph of `byte`.
char32_t cp437_unicode(std::uint8_t byte);
// The code page 437 byte showing `code_point`, or -1 when there is none. Control code points
// below 0x20 and 0x7F map to themselves (they are keys, not glyphs).
int cp437_from_unicode(char32_t code_point);

}  // namespace console
