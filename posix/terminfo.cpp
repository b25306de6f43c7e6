#include "terminfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace console::posix {
namespace {

constexpr int kLegacyMagic = 0432;     // 16-bit numbers
constexpr int kExtendedMagic = 01036;  // 32-bit numbers
constexpr int kBackColorErase = 28;    // boolean "bce"
constexpr int kMaxColors = 13;         // number "colors"
constexpr int kRepeatChar = 121;       // string "rep"
constexpr std::size_t kMaxEntry = 1 << 16;

int short_at(std::string_view b, std::size_t at) {
  const auto lo = static_cast<unsigned char>(b[at]), hi = static_cast<unsigned char>(b[at + 1]);
  const int v = lo | (hi << 8);
  return v >= 0x8000 ? v - 0x10000 : v;
}

std::int32_t int_at(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b[at + k]);
  return static_cast<std::int32_t>(v);
}

// The bytes of a regular file of at most kMaxEntry bytes. The name may be anything a user
// put there: a FIFO or a link to a tty is opened without waiting for a writer and without
// becoming the controlling terminal, and refused as not a regular file before any read.
std::optional<std::string> read_small_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_size) <= kMaxEntry) {
    std::string b(kMaxEntry + 1, '\0');
    std::size_t got = 0;
    while (got < b.size()) {
      const ssize_t n = ::read(fd, b.data() + got, b.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got <= kMaxEntry) {
      b.resize(got);
      bytes = std::move(b);
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace

std::optional<vt::TerminalAbilities> parse_terminfo(std::string_view b) {
  if (b.size() < 12) return std::nullopt;
  const int magic = short_at(b, 0);
  if (magic != kLegacyMagic && magic != kExtendedMagic) return std::nullopt;
  const int names = short_at(b, 2), booleans = short_at(b, 4), numbers = short_at(b, 6),
            strings = short_at(b, 8), table = short_at(b, 10);
  if (names < 0 || booleans < 0 || numbers < 0 || strings < 0 || table < 0) return std::nullopt;
  const std::size_t number_size = magic == kExtendedMagic ? 4 : 2;
  std::size_t at = 12 + static_cast<std::size_t>(names);
  const std::size_t bool_at = at;
  at += static_cast<std::size_t>(booleans);
  at += at % 2;  // numbers start on an even byte
  const std::size_t number_at = at;
  at += static_cast<std::size_t>(numbers) * number_size;
  const std::size_t string_at = at;
  if (string_at + static_cast<std::size_t>(strings) * 2 > b.size()) return std::nullopt;
  const std::size_t table_at = string_at + static_cast<std::size_t>(strings) * 2;
  // The string table as far as the file holds it: an offset past it names no string.
  const std::size_t table_size = std::min(static_cast<std::size_t>(table), b.size() - table_at);
  vt::TerminalAbilities a;
  a.described = true;
  a.erase_in_colour = booleans > kBackColorErase && b[bool_at + kBackColorErase] == 1;
  if (numbers > kMaxColors) {
    const std::size_t n = number_at + kMaxColors * number_size;
    a.colors = number_size == 4 ? int_at(b, n) : short_at(b, n);
    if (a.colors < 0) a.colors = -1;  // absent (-1) or cancelled (-2)
  }
  if (strings > kRepeatChar) {
    const int offset = short_at(b, string_at + 2 * kRepeatChar);
    // A string is NUL-terminated inside the table.
    a.repeat = offset >= 0 && static_cast<std::size_t>(offset) < table_size &&
               b.substr(table_at + static_cast<std::size_t>(offset),
                        table_size - static_cast<std::size_t>(offset))
                       .find('\0') != std::string_view::npos;
  }
  return a;
}

vt::TerminalAbilities terminal_abilities(const std::string& term) {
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

}  // namespace console::posix
