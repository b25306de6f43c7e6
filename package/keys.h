// Key bytes as the pages read them: one byte at a time, an extended key as 0 and its scan
// code.
#pragma once

#include <cstdint>

namespace package {

inline constexpr std::uint8_t kEnterByte = 13;

// Upper case for the letters a-z only; every other byte stays as it is.
constexpr std::uint8_t upper(std::uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - ('a' - 'A')) : byte;
}

}  // namespace package
