// The two stored full screens, built into the program from art/intro.bin and art/end.bin:
// 4000 bytes each, a character and an attribute for every cell, row by row.
#pragma once

#include <cstdint>
#include <span>

#include "core/screen.h"

namespace package {

using StoredScreen = std::span<const std::uint8_t, console::kPageBytes>;

StoredScreen intro_screen();  // the background: emblem, framed logotype, name and credit
StoredScreen end_screen();    // the ending screen: final notes and the key to exit

}  // namespace package
