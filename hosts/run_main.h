// The whole life of a program's process, on a terminal or on a board: `PROGRAM` alone runs
// on the terminal as ever; `--door DROPFILE` and `--telnet` serve a board's caller over
// standard input and output (see options.h). A bad command line gives one usage line on
// standard error and status 2; so does a drop file or spool directory that cannot be used,
// before anything is sent to the caller. `--help` and `--version` print their text on
// standard output and give status 0. A run that a signal ended ends the process by that
// signal, once the terminal or the caller's connection is put back.
#pragma once

#include <string_view>

#include "dos/run.h"

namespace hosts {

// `what`: one line saying what the program is; `own_statuses`: the program's own exit
// statuses; both for --help (see hosts::help).
int run_main(int argc, char** argv, console::dos::Entry entry, std::string_view what,
             std::string_view own_statuses);

}  // namespace hosts
