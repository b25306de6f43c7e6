#include "terminfo.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace console {
namespace {

constexpr int kLegacyMagic = 0432;     // 16-bit numbers
constexpr int kExtendedMagic = 01036;  // 32-bit numbers
constexpr int kBackColorErase = 28;    // boolean "bce"
constexpr int kRepeatChar = 121;       // string "rep"
constexpr std::size_t kMaxEntry = 1 << 16;

int short_at(std::string_view b, std::size_t at) {
  const auto lo = static_cast<unsigned char>(b[at]), hi = static_cast<unsigned char>(b[at + 1]);
  const int v = lo | (hi << 8);
  return v >= 0x8000 ? v - 0x10000 : v;
}

std::optional<std::string> read_small_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  bytes.resize(kMaxEntry + 1);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > kMaxEntry) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<TerminalAbilities> parse_terminfo(std::string_view b) {
  if (b.size() < 12) return std::nullopt;
  const int magic = short_at(b, 0);
  if (magic != kLegacyMagic && magic != kExtendedMagic) return std::nullopt;
  const int names = short_at(b, 2), booleans = short_at(b, 4), numbers = short_at(b, 6),
            strings = short_at(b, 8);
  if (names < 0 || booleans < 0 || numbers < 0 || strings < 0) return std::nullopt;
  const std::size_t number_size = magic == kExtendedMagic ? 4 : 2;
  std::size_t at = 12 + static_cast<std::size_t>(names);
  const std::size_t bool_at = at;
  at += static_cast<std::size_t>(booleans);
  at += at % 2;  // numbers start on an even byte
  at += static_cast<std::size_t>(numbers) * number_size;
  const std::size_t string_at = at;
  if (string_at + static_cast<std::size_t>(strings) * 2 > b.size()) return std::nullopt;
  TerminalAbilities a;
  a.erase_in_colour = booleans > kBackColorErase && b[bool_at + kBackColorErase] == 1;
  a.repeat = strings > kRepeatChar && short_at(b, string_at + 2 * kRepeatChar) >= 0;
  return a;
}

TerminalAbilities terminal_abilities(const std::string& term) {
  if (term.empty() || term.find('/') != std::string::npos || term[0] == '.') return {};
  std::vector<std::string> dirs;
  if (const char* t = std::getenv("TERMINFO"); t && *t) dirs.emplace_back(t);
  if (const char* home = std::getenv("HOME"); home && *home) {
    dirs.push_back(std::string(home) + "/.terminfo");
  }
  if (const char* list = std::getenv("TERMINFO_DIRS")) {
    std::string_view rest = list;
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      const std::string_view dir = rest.substr(0, colon);
      if (!dir.empty()) dirs.emplace_back(dir);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    dirs.emplace_back(d);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(term[0]);
  const std::string hex{kHex[first >> 4], kHex[first & 15]};
  for (const std::string& dir : dirs) {
    for (const std::string& sub : {std::string(1, term[0]), hex}) {
      if (auto bytes = read_small_file(dir + "/" + sub + "/" + term)) {
        if (auto a = parse_terminfo(*bytes)) return *a;
      }
    }
  }
  return {};
}

}  // namespace console
