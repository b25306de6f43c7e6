// The built-in command interpreter, used when no COMSPEC names one: the few commands the
// programs run (TYPE, DEL, CLS, ECHO, a leading @) with DOS semantics. Command words and file
// names match without regard to case; a name holding a path separator or a wildcard names no
// file. Everything it shows, its own messages included, goes through the ANSI driver. Each
// call is a fresh interpreter: nothing (the echo state included) lasts to the next.
#pragma once

#include <string_view>

#include "core/ansi.h"

namespace console::dos {

// Runs one command line. Failures of the command itself (a missing file, say) are reported
// on the console in the interpreter's own words and are not the caller's concern.
void run_builtin_command(std::string_view command, AnsiDriver& out);

}  // namespace console::dos
