// The spine of the generator: start-up screens, the interest menu, one questionnaire and
// the way out.
#pragma once

#include <optional>

#include "core/console.h"
#include "generator/interest.h"

namespace generator {

// The program's entry. Sets the deferred wrap rule, runs the whole flow and gives the exit
// status: 0 on every normal way out, 1 after a failure (reported with the console's fatal
// error report; the screen files written so far stay on disk). A run cut off (RunEnded)
// removes the screen files as a normal end does, then passes the end on.
int run(console::Console& con);

// Draws the menu and reads answers until one is "1" to "4" (the interest) or "q"/"Q"
// (nothing: the caller leaves at once). Any other answer clears the screen and draws the
// menu again.
std::optional<Interest> choose_interest(console::Console& con);

// The exit path: removes the screen files, prints the two closing lines, clears the screen
// through the command interpreter and gives the exit status 0.
int leave_generator(console::Console& con);

}  // namespace generator
