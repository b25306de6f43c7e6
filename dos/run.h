// Runs one program's entry on a host: builds the console with the DOS command interpreter,
// maps the ways a run can end to an exit status, and presents the last picture.
#pragma once

#include "core/console.h"
#include "interpreter.h"

namespace console::dos {

using Entry = int (*)(Console&);

// The entry's own status; RunEnded gives its status (input ended, a signal); a DosError no
// program caught gives 1.
int run_program(Host& host, const Settings& settings, Entry entry);

}  // namespace console::dos
