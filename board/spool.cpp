#include "board/spool.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/cp437.h"

namespace board {

namespace {

// The characters of `text` when it is valid UTF-8.
std::optional<std::u32string> utf8_characters(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t more = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
    } else if (lead >= 0x80) {
      return std::nullopt;
    }
    if (text.size() - i <= more) return std::nullopt;
    char32_t c = more == 0 ? lead : lead & (0x3Fu >> more);
    for (std::size_t k = 1; k <= more; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (b & 0x3Fu);
    }
    constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (c < kLeast[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    out += c;
    i += more + 1;
  }
  return out;
}

// The characters of `text`: UTF-8 when it is valid UTF-8, else code page 437 (what a board
// writes into its drop files; a name in it is hardly ever valid UTF-8 by chance).
std::u32string characters(std::string_view text) {
  if (std::optional<std::u32string> utf8 = utf8_characters(text)) return *utf8;
  std::u32string cp437;
  for (char c : text) cp437 += console::cp437_unicode(static_cast<unsigned char>(c));
  return cp437;
}

// The ASCII letters a Latin letter is written with when its marks are taken away, as
// transliteration does (Unicode's decompositions; a letter of its own, such as a ligature
// or a stroked letter, by its usual spelling); empty when there is none.
std::string_view base_letters(char32_t c) {
  // U+00C0 to U+00FF, then U+0100 to U+017F; '.' marks those the switch spells.
  static constexpr std::string_view kLatin1 =
      "AAAAAA.CEEEEIIIIDNOOOOO.OUUUUY..aaaaaa.ceeeeiiiidnooooo.ouuuuy.y";
  static constexpr std::string_view kExtendedA =
      "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi..JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo"
      "..RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
  static_assert(kLatin1.size() == 64 && kExtendedA.size() == 128);
  switch (c) {
    case 0xC6:
      return "AE";
    case 0xE6:
      return "ae";
    case 0xD7:
      return "";  // the multiplication sign
    case 0xF7:
      return "";  // the division sign
    case 0xDE:
      return "TH";
    case 0xFE:
      return "th";
    case 0xDF:
      return "ss";
    case 0x132:
      return "IJ";
    case 0x133:
      return "ij";
    case 0x152:
      return "OE";
    case 0x153:
      return "oe";
    default:
      break;
  }
  if (c >= 0xC0 && c <= 0xFF) return kLatin1.substr(c - 0xC0, 1);
  if (c >= 0x100 && c <= 0x17F) return kExtendedA.substr(c - 0x100, 1);
  return {};
}

}  // namespace

std::string spool_name(std::time_t when, int node, std::string_view caller) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string safe;
  for (char32_t c : characters(caller)) {
    const bool ascii_alnum =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (ascii_alnum || c == '-' || c == '_') {
      safe += static_cast<char>(c);
    } else if (c == ' ') {
      if (!safe.empty() && safe.back() != '_') safe += '_';
    } else {
      safe += base_letters(c);  // combining marks and all that is no Latin letter: nothing
    }
    if (safe.size() >= 40) break;
  }
  if (safe.size() > 40) safe.resize(40);
  while (!safe.empty() && safe.back() == '_') safe.pop_back();
  if (safe.empty()) safe = "caller";
  return std::string(stamp) + "-n" + std::to_string(node) + "-" + safe;
}

std::string ssh_peer_name(const char* ssh_client) {
  if (ssh_client == nullptr) return "caller";
  const std::string_view text(ssh_client);
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos || space == 0) return "caller";
  const std::size_t port_end = text.find(' ', space + 1);
  std::string name = std::string(text.substr(0, space)) + "_" +
                     std::string(text.substr(space + 1, port_end - space - 1));
  for (char& c : name) {
    if (c == '.' || c == ':') c = '_';
  }
  return name;
}

std::filesystem::path make_spool_dir(const std::filesystem::path& dir, const std::string& name) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw std::runtime_error("spool directory " + dir.string() + ": " + ec.message());
  for (int n = 1; n <= 1000; ++n) {
    const std::filesystem::path path = dir / (n == 1 ? name : name + "-" + std::to_string(n));
    // mkdir tests and claims the name in one step, so two sessions starting in the same second
    // cannot both get it; EEXIST leads to the next suffix.
    if (::mkdir(path.c_str(), 0750) == 0) return path;
    if (errno != EEXIST) {
      throw std::runtime_error("spool directory " + path.string() + ": " + std::strerror(errno));
    }
  }
  throw std::runtime_error("spool directory " + dir.string() + ": no free name for " + name);
}

void remove_if_unused(const std::filesystem::path& dir) {
  std::error_code ec;
  std::vector<std::filesystem::path> empty_files;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // Links are not followed, so a symbolic link counts as content and keeps the directory, even
    // when its target is empty.
    const std::filesystem::file_status st = it->symlink_status(ec);
    if (ec || st.type() != std::filesystem::file_type::regular || it->file_size(ec) != 0 || ec)
      return;
    empty_files.push_back(it->path());
  }
  if (ec) return;
  for (const std::filesystem::path& f : empty_files) {
    if (!std::filesystem::remove(f, ec) || ec) return;
  }
  // Removes only an empty directory, so a file created since the scan keeps it in place.
  std::filesystem::remove(dir, ec);
}

SpoolSession::SpoolSession(const std::string& spool, int node, const std::string& caller)
    : dir_(std::filesystem::absolute(
          make_spool_dir(spool, spool_name(std::time(nullptr), node, caller)))) {
  std::filesystem::current_path(dir_);
}

}  // namespace board
