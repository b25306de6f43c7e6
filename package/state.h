// What one run of the package keeps besides the screen itself: the console it draws on, the
// output stream, the cells under each open dialog box and the two stored screens. Every
// operation of the package takes this object by reference.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/colors.h"
#include "core/console.h"
#include "dos/dos_file.h"
#include "package/stored_screens.h"

namespace package {

namespace color = console::color;  // the colour numbers, by name

// Dialog box save slots, one per box number 0-12.
inline constexpr int kBoxSlots = 13;

struct State {
  explicit State(console::Console& console);

  console::Console& con;
  // "BRIVOLOX.TXT": opened by create_file, written by the pages, closed by the entry.
  std::optional<console::dos::DosFile> infile;
  // While box k is open, slot k holds exactly the cells of its saved rectangle.
  std::array<std::vector<std::uint8_t>, kBoxSlots> boxbuffer;
  StoredScreen INTRO;  // the background
  StoredScreen END;    // the ending screen
};

}  // namespace package
