// The full-screen form field editor: one-line fields described by parallel arrays, edited
// with a small fixed key set until the page is finished (every value then loses its
// trailing spaces) or left with Esc (values stay padded to their widths).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/console.h"

namespace generator {

// The arrays are indexed 1 to `field_count`; element 0 exists and is never read or
// written. Field i covers the cells from (columns[i], rows[i]) to
// (columns[i] + lengths[i] - 1, rows[i]); `lengths[i]` is at least 1. `esc_guard[i]` 1
// refuses Esc in field i; `field_types[i]` 1 accepts digits and space, 2 also "-" and ".",
// anything else every byte 32-254. Only `values` is modified.
//
// Pre: every array holds at least `field_count` + 1 elements. A `field_count` below 1
// returns at once, touching nothing. A field off the screen is the console's "Illegal
// function call" (DosError) at the first cursor placement there.
//
// The editor never sets colours or clears the screen: fields show in the caller's colours.
// It rewrites only the cells an edit changes.
void edit_form(console::Console& con, const std::vector<std::int16_t>& rows,
               const std::vector<std::int16_t>& columns, const std::int16_t& field_count,
               const std::vector<std::int16_t>& esc_guard, std::vector<std::string>& values,
               const std::vector<std::int16_t>& lengths,
               const std::vector<std::int16_t>& field_types);

}  // namespace generator
