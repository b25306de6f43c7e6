// The two logos, embedded from art/small_logo.ans and art/large_logo.ans at build time.
// Each line of an art file is one output string; the file ends every line with CR LF,
// which is not part of the string (the intro writes its own line end after each).
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace loader {

// Splits art file bytes into lines at each CR LF. Bytes after the last CR LF, if any, are
// a last line of their own.
std::vector<std::string_view> art_lines(std::span<const unsigned char> file);

std::vector<std::string_view> small_logo_lines();  // 6 lines for rows 8-13
std::vector<std::string_view> large_logo_lines();  // 22 lines for rows 1-22

}  // namespace loader
