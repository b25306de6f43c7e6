/*
 * Makes text fit for a sysop's terminal and prints one-line reports with it. Both the program's
 * name and the message pass through the escaping on their way to standard error, so a line end
 * inside either cannot split the report. Whether telnet is available is settled when the code is
 * built, by VRX_TELNET.
 */
#include "board/options.h"

#include <cstdint>
#include <cstdio>

namespace board {

bool has_telnet() {
#ifdef VRX_TELNET
  return true;
#else
  return false;
#endif
}

std::string escaped(std::string_view text) {
  std::string out;
  const auto hex = [&out](unsigned char b) {
    constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  };
  // A rejected byte is escaped alone and the scan resumes at the next one, so a surrogate such as
  // ED A0 80 comes out as three escapes.
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\\') {
      out += "\\\\";
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      hex(b);
      ++i;
    } else if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else {
      // A whole UTF-8 sequence (shortest form, no surrogate) passes, but for U+0080-U+009F.
      const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
      std::uint32_t cp = n == 4 ? b & 7u : n == 3 ? b & 15u : b & 31u;
      bool ok = n != 0 && b <= 0xF4 && i + n <= text.size();
      for (std::size_t k = 1; ok && k < n; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        ok = (c & 0xC0) == 0x80;
        cp = cp << 6 | (c & 0x3Fu);
      }
      // Two-byte forms start at 0xA0, not 0x80, to keep C1 controls out: C2 9B decodes to 0x9B and
      // is refused, C3 AB to 0xEB and passes.
      ok = ok &&
           cp >= (n == 2   ? 0xA0u
                  : n == 3 ? 0x800u
                           : 0x10000u) &&
           cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
      if (ok) {
        out.append(text.substr(i, n));
        i += n;
      } else {
        hex(b);
        ++i;
      }
    }
  }
  return out;
}

void say(const std::string& program, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", escaped(program).c_str(), escaped(text).c_str());
}

}  // namespace board
