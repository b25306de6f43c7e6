/*
 * Cuts the embedded logo bytes into lines that are views, not copies, so the bytes must outlive
 * them.
 */
#include "art.h"

#include "loader_lib_data.h"

namespace loader {

std::vector<std::string_view> art_lines(std::span<const unsigned char> file) {
  const std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string_view::npos;
       start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  // After a final CR LF, start equals the size, so no empty last line is added.
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

std::vector<std::string_view> small_logo_lines() { return art_lines(art::small_logo_ans); }
std::vector<std::string_view> large_logo_lines() { return art_lines(art::large_logo_ans); }

}  // namespace loader
