// A board's caller served over standard input and output (--door DROPFILE, --telnet): the
// drop file read, the spool directory made and entered, the link set up (telnet
// negotiated), the program run on the board host. A drop file or spool directory that
// cannot be used gives one line on standard error and status 2, before anything is sent to
// the caller.
#pragma once

#include <string>

#include "board/options.h"
#include "posix/session.h"

namespace board {

// `program` names the program in the lines on standard error.
console::posix::Ending run_on_board(const std::string& program, const Options& options,
                                    console::dos::Entry entry);

}  // namespace board
