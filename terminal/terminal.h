// Runs a program on the real terminal (or on plain pipes when standard input or output is
// not a terminal): raw mode, key decoding, diffed rendering, signals, and the terminal
// restored exactly on every way out.
#pragma once

#include <optional>

#include "dos/run.h"
#include "posix/spawn_interpreter.h"

namespace console {

// Runs `entry` on `host`, a host that watches signals as the terminal host does (it has
// signal_fd(), act_on_signals() and restore()): the settings from the environment, COMSPEC's
// program started by a process starter that acts on the host's signals while it waits, the
// host restored at the end. An exception the runner does not map resets the host (putting
// its terminal back; nothing unwinds an exception that no one catches) and goes on.
template <class H>
int run_on_host(std::optional<H>& host, Entry entry) {
  Settings settings = Settings::from_environment();
  SpawnInterpreter external({host->signal_fd(), [&host] { host->act_on_signals(); }});
  settings.external = &external;
  try {
    const int status = run_program(*host, settings, entry);
    host->restore();
    return status;
  } catch (...) {
    host.reset();
    throw;
  }
}

// The whole life of a program's process: reads the settings from the environment, runs
// `entry` on the terminal host, restores the terminal and returns the exit status.
int run_in_terminal(Entry entry);

}  // namespace console
