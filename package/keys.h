// How the pages compare the key bytes they read one at a time.
#pragma once

#include <cstdint>

namespace package {

// Upper case for the letters a-z only; every other byte stays as it is.
constexpr std::uint8_t upper(std::uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - ('a' - 'A')) : byte;
}

}  // namespace package
