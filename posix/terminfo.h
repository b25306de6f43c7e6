// What a terminal is known to do, read from its compiled terminfo description (the same
// source ncurses decides from), without linking a terminal library: whether it erases in
// the current background colour (bce), whether it repeats a glyph (rep) and how many
// colours it has (colors).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vt/renderer.h"

namespace console::posix {

// The abilities in one compiled terminfo entry (legacy or extended-number format); nothing
// when the bytes are not one. A string whose offset points past the string table is
// absent, as ncurses reads it.
std::optional<vt::TerminalAbilities> parse_terminfo(std::string_view entry);

// The entry for `term` from the places ncurses looks ($TERMINFO, ~/.terminfo,
// $TERMINFO_DIRS, /etc/terminfo, /lib/terminfo, /usr/share/terminfo); no abilities when
// there is none or `term` is not a plain name. Only a regular file of at most 64 KiB is
// read: a FIFO, a device or a link to one counts as no entry, and opening it never waits.
vt::TerminalAbilities terminal_abilities(const std::string& term);

}  // namespace console::posix
