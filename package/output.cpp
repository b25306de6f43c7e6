#include "package/output.h"

#include <string>

namespace package {

void record(State& s, std::string_view text) {
  try {
    s.infile->write_text(text);
  } catch (const console::DosError& error) {
    report_write_failure(s, error);
  }
}

void report_write_failure(State& s, const console::DosError& error) {
  constexpr int kLightRed = 12;
  s.con.set_foreground(kLightRed);
  s.con.print("\r\nError writing output file - " + error.message() + " - Exiting Program\r\n");
  throw ProgramExit{1};
}

}  // namespace package
