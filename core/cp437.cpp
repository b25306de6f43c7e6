// Code page 437 glyph tables. The forward tables (code point, UTF-8) are built at compile
// time from one list of code points; the reverse map is a sorted table searched by halves.
#include "cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace console {
namespace {

// The glyph the PC shows for each byte. 0x00 is shown as a blank.
constexpr std::array<char32_t, 256> kGlyphs = [] {
  std::array<char32_t, 256> g{};
  constexpr char32_t low[32] = {
      0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
      0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
      0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
      0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
  };
  constexpr char32_t high[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80-87
      0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88-8F
      0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90-97
      0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98-9F
      0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0-A7
      0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8-AF
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0-B7
      0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8-BF
      0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0-C7
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8-CF
      0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0-D7
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8-DF
      0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0-E7
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8-EF
      0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0-F7
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8-FF
  };
  for (int b = 0; b < 32; ++b) g[b] = low[b];
  for (int b = 32; b < 127; ++b) g[b] = static_cast<char32_t>(b);
  g[0x7F] = 0x2302;
  for (int b = 0; b < 128; ++b) g[128 + b] = high[b];
  return g;
}();

struct Utf8 {
  char bytes[4];
  std::uint8_t length;
};

constexpr Utf8 encode(char32_t c) {
  Utf8 u{};
  if (c < 0x80) {
    u.bytes[0] = static_cast<char>(c);
    u.length = 1;
  } else if (c < 0x800) {
    u.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    u.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    u.length = 2;
  } else {  // every glyph of the page lies in the basic plane
    u.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    u.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    u.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    u.length = 3;
  }
  return u;
}

constexpr std::array<Utf8, 256> kUtf8 = [] {
  std::array<Utf8, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = encode(kGlyphs[b]);
  return t;
}();

using Pair = std::pair<char32_t, std::uint8_t>;

// Code points that other fonts and keyboards use for the same shapes.
constexpr Pair kAliases[] = {
    {0x03B2, 0xE1},  // Greek beta, drawn like sharp s
    {0x2211, 0xE4},  // n-ary summation, like capital sigma
    {0x03BC, 0xE6},  // Greek mu, like the micro sign
    {0x2126, 0xEA},  // ohm sign, like capital omega
    {0x00F0, 0xEB},  // eth, like delta
    {0x03D5, 0xED},  // phi symbol
    {0x2205, 0xED},  // empty set
    {0x2300, 0xED},  // diameter sign
    {0x2208, 0xEE},  // element of, like epsilon
    {0x20AC, 0xEE},  // euro sign, drawn on this glyph by later code pages
    {0x22C5, 0xF9},  // dot operator
    {0x2713, 0xFB},  // check mark, like the square root
};

// Glyph code points of 0x80-0xFF and the PC symbols of 0x01-0x1F and 0x7F (which a typed
// UTF-8 character selects), plus the aliases; sorted by code point.
constexpr auto kReverse = [] {
  constexpr std::size_t n = 128 + 31 + 1 + std::size(kAliases);
  std::array<Pair, n> r{};
  std::size_t i = 0;
  for (int b = 0x80; b < 256; ++b) r[i++] = {kGlyphs[b], static_cast<std::uint8_t>(b)};
  for (int b = 0x01; b < 0x20; ++b) r[i++] = {kGlyphs[b], static_cast<std::uint8_t>(b)};
  r[i++] = {kGlyphs[0x7F], 0x7F};
  for (const Pair& a : kAliases) r[i++] = a;
  std::sort(r.begin(), r.end());
  return r;
}();

static_assert(std::adjacent_find(kReverse.begin(), kReverse.end(),
                                 [](const Pair& a, const Pair& b) { return a.first == b.first; }) ==
                  kReverse.end(),
              "each code point maps to one byte");

}  // namespace

std::string_view cp437_utf8(std::uint8_t byte) {
  const Utf8& u = kUtf8[byte];
  return {u.bytes, u.length};
}

char32_t cp437_unicode(std::uint8_t byte) { return kGlyphs[byte]; }

int cp437_from_unicode(char32_t code_point) {
  if (code_point < 0x80) return static_cast<int>(code_point);  // ASCII and the control keys
  auto it = std::lower_bound(kReverse.begin(), kReverse.end(), code_point,
                             [](const Pair& p, char32_t c) { return p.first < c; });
  if (it == kReverse.end() || it->first != code_point) return -1;
  return it->second;
}

}  // namespace console
