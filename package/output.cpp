#include "package/output.h"

#include <string>

namespace package {

void record(State& s, std::string_view text) {
  try {
    s.infile->write_text(text);
    // A finished line (an answer, a heading) is on the disk before the program goes on.
    if (text.ends_with('\n')) s.infile->sync_data();
  } catch (const console::DosError& error) {
    report_write_failure(s, error);
  }
}

void report_write_failure(State& s, const console::DosError& error) {
  s.con.set_foreground(color::light_red);
  s.con.print("\r\nError writing output file - " + error.message() + " - Exiting Program\r\n");
  throw console::RunEnded(1, "the output file cannot be written");
}

}  // namespace package
