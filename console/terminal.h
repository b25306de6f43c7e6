// Runs a program on the real terminal (or on plain pipes when standard input or output is
// not a terminal): raw mode, key decoding, diffed rendering, signals, and the terminal
// restored exactly on every way out.
#pragma once

#include "run.h"

namespace console {

// The whole life of a program's process: reads the settings from the environment, runs
// `entry` on the terminal host, restores the terminal and returns the exit status.
int run_in_terminal(Entry entry);

}  // namespace console
