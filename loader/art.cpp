#include "art.h"

namespace loader {

std::vector<std::string_view> art_lines(std::span<const unsigned char> file) {
  const std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string_view::npos;
       start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

}  // namespace loader
