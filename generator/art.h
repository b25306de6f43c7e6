// The three screen files' bytes, exactly as they are written to disk, embedded from
// generator/art/*.ans at build time.
#pragma once

#include <string_view>

namespace generator::art {

std::string_view vrxlogo();  // the group logo, shown at start
std::string_view vrx2();     // the information screen, shown before the menu
std::string_view vrx3();     // the closing screen, shown after the questionnaire

}  // namespace generator::art
