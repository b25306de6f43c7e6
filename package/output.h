// Writing "BRIVOLOX.TXT". Each piece reaches the disk as it is written, so an interrupted
// run keeps every answer given so far; a failed write ends the run with a report.
#pragma once

#include <string_view>

#include "core/dos_error.h"
#include "package/state.h"

namespace package {

// Writes `text` to `infile` as a text stream (each "\n" becomes CR LF), exactly as given:
// answers are appended to their labels, never used as a format. A failing write reports
// (report_write_failure) and ends the run.
// Pre: infile is open.
void record(State& s, std::string_view text);

// Writes, in light red at the cursor with the background unchanged, a line end, "Error
// writing output file - <reason> - Exiting Program" and a line end; then ends the run with
// status 1 (throws console::RunEnded).
[[noreturn]] void report_write_failure(State& s, const console::DosError& error);

}  // namespace package
