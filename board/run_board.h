// A board's caller served over standard input and output (--door DROPFILE, --telnet): the
// drop file read, the spool directory made and entered, the link set up (telnet
// negotiated), the program run on the board host. A drop file or spool directory that
// cannot be used gives one line on standard error and status 2, before anything is sent to
// the caller.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "board/options.h"
#include "posix/session.h"

namespace board {

// `leftovers`: files the program removes itself at its normal end but leaves behind when
// it is cut off (a hangup); in a spool directory they are removed after the run.
// `program` names the program in the lines on standard error.
console::Ending run_on_board(const std::string& program, const Options& options,
                             console::Entry entry,
                             std::initializer_list<std::string_view> leftovers);

}  // namespace board
