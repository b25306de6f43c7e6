// The two questionnaire pages (general, then the interest's own), the closing screen and
// the application record.
#pragma once

#include "core/console.h"
#include "generator/interest.h"

namespace generator {

// Asks both pages (each goes on to the next however it was left), shows the closing
// screen, writes the interest's record file. Failures throw DosError.
void run_questionnaire(console::Console& con, Interest interest);

// Clears the screen and draws the title plate (rows 1-3) and the general page's band.
void draw_page_header(console::Console& con);

// A "\xDC" bar in 15 on 0 at `bar_row`, `band_rows` grey rows of 80 spaces in 0 on 7 below
// it, and a "\xDF" bar in 8 on 0 under the band.
void draw_band(console::Console& con, int bar_row, int band_rows);

}  // namespace generator
