// The whole life of a program's process, on a terminal or on a board: `PROGRAM` alone runs
// on the terminal as ever; `--door DROPFILE` and `--telnet` serve a board's caller over
// standard input and output (see options.h). A bad command line gives one usage line on
// standard error and status 2; so does a drop file or spool directory that cannot be used,
// before anything is sent to the caller.
#pragma once

#include "console/run.h"

namespace board {

int run_main(int argc, char** argv, console::Entry entry);

}  // namespace board
