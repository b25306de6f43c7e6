/*
 * Pins the code page 437 tables from both sides. Literal strings fix the glyph of each byte, and a
 * strict UTF-8 decoder kept apart from the code under test ties the encoded form to the code
 * point. The reverse lookup must then lead back to the byte, apart from the cases listed as
 * aliases.
 */
#include "cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace console {
namespace {

// Decodes one UTF-8 character; -1 when `s` is not exactly one well-formed character.
long decode_one(std::string_view s) {
  if (s.empty()) return -1;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // The top bits of the first byte give the length: 110xxxxx shifted by 5 is 6, so two bytes;
  // 1110xxxx shifted by 4 is 14, so three. Other leads give 0 and are refused.
  std::size_t n = b(0) < 0x80 ? 1 : (b(0) >> 5) == 6 ? 2 : (b(0) >> 4) == 14 ? 3 : 0;
  if (n == 0 || s.size() != n) return -1;
  long c = n == 1 ? b(0) : b(0) & (n == 2 ? 0x1F : 0x0F);
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return -1;
    c = (c << 6) | (b(i) & 0x3F);
  }
  if ((n == 2 && c < 0x80) || (n == 3 && c < 0x800)) return -1;  // overlong
  return c;
}

std::string glyphs(int first, int last) {
  std::string s;
  for (int b = first; b <= last; ++b) s += cp437_utf8(static_cast<std::uint8_t>(b));
  return s;
}

TEST(Cp437, ShowsThePcGlyphs) {
  EXPECT_EQ(glyphs(0x00, 0x00), " ");
  EXPECT_EQ(glyphs(0x01, 0x1F), "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
  EXPECT_EQ(glyphs(0x20, 0x7E),
            " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
            "abcdefghijklmnopqrstuvwxyz{|}~");
  EXPECT_EQ(glyphs(0x7F, 0x7F), "⌂");
  EXPECT_EQ(glyphs(0x80, 0xAF), "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»");
  EXPECT_EQ(glyphs(0xB0, 0xDF), "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀");
  EXPECT_EQ(glyphs(0xE0, 0xFE), "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■");
  EXPECT_EQ(cp437_unicode(0xFF), U'\u00A0');
}

TEST(Cp437, EveryByteEncodesItsCodePointAndMapsBack) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(decode_one(cp437_utf8(byte)), static_cast<long>(cp437_unicode(byte))) << b;
    // Byte 0 shows the same blank as 0x20, so the way back yields 0x20.
    EXPECT_EQ(cp437_from_unicode(cp437_unicode(byte)), b == 0 ? 0x20 : b) << b;
  }
}

TEST(Cp437, ReverseMapKeepsControlsAndKnowsAliases) {
  // The inputs are code points, not bytes: 0x80 has no glyph here although byte 0x80 shows Ç.
  const std::pair<char32_t, int> cases[] = {
      {0x00, 0x00},      {0x08, 0x08}, {0x0A, 0x0A},  {0x1B, 0x1B}, {0x7F, 0x7F},
      {U'☺', 0x01},      {U'⌂', 0x7F}, {U'ß', 0xE1},  {U'β', 0xE1}, {U'Ω', 0xEA},
      {U'\u2126', 0xEA}, {U'μ', 0xE6}, {U'µ', 0xE6},  {U'∑', 0xE4}, {U'€', 0xEE},
      {U'\u00A0', 0xFF}, {U'é', 0x82}, {U'█', 0xDB},  {U'中', -1},  {U'\uFFFD', -1},
      {U'ã', -1},        {0x80, -1},   {0x1F600, -1},
  };
  for (const auto& [code_point, byte] : cases)
    EXPECT_EQ(cp437_from_unicode(code_point), byte)
        << std::hex << "U+" << static_cast<std::uint32_t>(code_point);
}

}  // namespace
}  // namespace console
