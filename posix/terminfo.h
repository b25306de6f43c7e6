// What a terminal is known to do, read from its compiled terminfo description (the same
// source ncurses decides from), without linking a terminal library: whether it erases in
// the current background colour (bce) and whether it repeats a glyph (rep).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "renderer.h"

namespace console {

// The abilities in one compiled terminfo entry (legacy or extended-number format); nothing
// when the bytes are not one.
std::optional<TerminalAbilities> parse_terminfo(std::string_view entry);

// The entry for `term` from the places ncurses looks ($TERMINFO, ~/.terminfo,
// $TERMINFO_DIRS, /etc/terminfo, /lib/terminfo, /usr/share/terminfo); no abilities when
// there is none or `term` is not a plain name.
TerminalAbilities terminal_abilities(const std::string& term);

}  // namespace console
