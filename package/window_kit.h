// Screen furniture drawn over the background: shadowed dialog boxes that put back what lay
// beneath them when they close, and the title bars on row 1 and row 24.
#pragma once

#include <string_view>

#include "package/state.h"

namespace package {

// Saves the cells under the box (col1, row1)-(col2, row2) and its shadow, the rectangle
// (col1, row1)-(col2 + 2, row2 + 1), into boxbuffer[boxnum], then draws the border, the
// interior, the shadow and `title` centred in the top border.
// Pre: 0 <= boxnum < kBoxSlots and the box with its shadow lies on the page; otherwise
// nothing is saved or drawn.
// Post: colours white on cyan; the cursor on row1 just after the title (for an empty title,
// at the title column).
void dialog_box(State& s, int col1, int row1, int col2, int row2, int boxnum,
                std::string_view title);

// Puts back the cells saved by the dialog_box with the same numbers and frees the slot.
// Colours and cursor stay as they were.
void clear_dialog_box(State& s, int col1, int row1, int col2, int row2, int boxnum);

// Paints the bar solid blue and writes `message` centred on it, white on blue; the cursor
// ends just after the message. `topbot` 1 is row 1, any other value row 24.
void title_line(State& s, std::string_view message, int topbot);

// Paints the bar solid blue. Post: foreground blue, background unchanged, cursor at column
// 1 of the row below the bar.
void clear_title(State& s, int topbot);

}  // namespace package
