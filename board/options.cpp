#include "board/options.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace board {
namespace {

// A whole number from `least` to `most`.
std::optional<long> bounded(const std::string& s, long least, long most) {
  long n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size() || n < least || n > most) {
    return std::nullopt;
  }
  return n;
}

}  // namespace

std::string usage(const std::string& program) {
  return "usage: " + program +
         " [--door DROPFILE] [--telnet] [--idle SECONDS] [--spool DIR] [--esc-timeout MS]";
}

Parsed parse_options(const std::vector<std::string>& args) {
  Options o;
  bool session_option = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--telnet") {
      o.telnet = true;
      continue;
    }
    if (a != "--door" && a != "--idle" && a != "--spool" && a != "--esc-timeout") {
      return {std::nullopt, "unknown argument \"" + a + "\""};
    }
    if (i + 1 >= args.size()) return {std::nullopt, a + " needs a value"};
    const std::string& value = args[++i];
    if (a == "--door") {
      if (value.empty()) return {std::nullopt, "--door needs a drop file"};
      o.drop_file = value;
      continue;
    }
    if (a == "--spool") {
      if (value.empty()) return {std::nullopt, "--spool needs a directory"};
      o.spool = value;
      continue;
    }
    session_option = true;  // a limit of a board session
    if (a == "--idle") {
      const auto n = bounded(value, 1, 86400);
      if (!n) return {std::nullopt, "--idle takes seconds from 1 to 86400, not \"" + value + "\""};
      o.idle = std::chrono::seconds(*n);
    } else {
      const auto n = bounded(value, 1, 5000);
      if (!n) {
        return {std::nullopt,
                "--esc-timeout takes milliseconds from 1 to 5000, not \"" + value + "\""};
      }
      o.esc_timeout = std::chrono::milliseconds(*n);
    }
  }
  if (session_option && !o.on_board()) {
    return {std::nullopt, "--idle and --esc-timeout need --door or --telnet"};
  }
  return {o, ""};
}

std::string escaped(std::string_view text) {
  std::string out;
  const auto hex = [&out](unsigned char b) {
    constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  };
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
      ok = ok && cp >= (n == 2 ? 0xA0u : n == 3 ? 0x800u : 0x10000u) && cp <= 0x10FFFF &&
           !(cp >= 0xD800 && cp <= 0xDFFF);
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
