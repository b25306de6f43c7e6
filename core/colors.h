// The sixteen colours of the PC text page by number, as a program sets them:
// any of them as a foreground, 0-7 as a background (see attribute() in
// screen.h).
#pragma once

namespace console::color {

inline constexpr int black = 0, blue = 1, green = 2, cyan = 3, red = 4, magenta = 5, brown = 6,
                     light_grey = 7, dark_grey = 8, light_blue = 9, light_green = 10,
                     light_cyan = 11, light_red = 12, light_magenta = 13, yellow = 14, white = 15;

}  // namespace console::color
