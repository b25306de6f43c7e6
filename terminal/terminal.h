// Runs a program on the real terminal (or on plain pipes when standard input or output is
// not a terminal): raw mode, key decoding, diffed rendering, signals, and the terminal
// restored exactly on every way out.
#pragma once

#include <chrono>
#include <optional>

#include "dos/run.h"
#include "posix/session.h"

namespace console::terminal {

// The whole life of a program on the terminal host: the settings from the environment
// (`esc_timeout`, when given, in place of theirs), `entry` run, the terminal restored; how
// the run ended (see finish()).
posix::Ending run_in_terminal(dos::Entry entry,
                              std::optional<std::chrono::milliseconds> esc_timeout = {});

}  // namespace console::terminal
