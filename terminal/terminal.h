// Runs a program on the real terminal (or on plain pipes when standard input or output is
// not a terminal): raw mode, key decoding, diffed rendering, signals, and the terminal
// restored exactly on every way out.
#pragma once

#include "dos/run.h"
#include "posix/session.h"

namespace console {

// The whole life of a program on the terminal host: the settings from the environment,
// `entry` run, the terminal restored; how the run ended (see finish()).
Ending run_in_terminal(Entry entry);

}  // namespace console
