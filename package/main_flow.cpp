/*
 * Runs the questionnaire front to back: `run` builds one State, opens the file, and `get_info`
 * asks the pages in turn. They share `infile`, so their call order is the order of the blocks on
 * disk. Early ends travel as console::RunEnded, skipping the remaining pages and the closing steps
 * in `run`.
 */
#include "package/main_flow.h"

#include "package/form_pages.h"
#include "package/keys.h"
#include "package/lists.h"
#include "package/output.h"
#include "package/package.h"
#include "package/window_kit.h"

namespace package {

State::State(console::Console& console) : con(console), INTRO(intro_screen()), END(end_screen()) {}

void show_background(State& s) { s.con.show_stored_screen(s.INTRO); }

void create_file(State& s) {
  try {
    s.infile = console::dos::DosFile::open_for_writing("BRIVOLOX.TXT");
  } catch (const console::DosError&) {
    s.con.set_foreground(color::light_red);
    s.con.print("\r\nError opening output file - Exiting Program\r\n");
    throw console::RunEnded(1, "the output file cannot be opened");
  }
}

void get_info(State& s) {
  console::Console& con = s.con;
  title_line(s, "Brivolox Application Package - Version 1.01", 1);
  dialog_box(s, 21, 7, 61, 13, 0, " Welcome ");
  con.set_colors(color::white, color::cyan);
  constexpr const char* kWelcome[] = {
      "  Welcome to the Brivolox application", "  package.  This will create a simple",
      "  file with your information to be", "  used in your application.",
      "      Do you want to continue [Y/N]?"};
  // The five lines fill rows 8 to 12; the last, 36 characters from column 22, leaves the cursor at
  // column 58, just after the question.
  int row = 8;
  for (const char* line : kWelcome) {
    con.move_cursor(22, row++);
    con.print(line);
  }
  const std::uint8_t yesno = upper(con.wait_byte());
  // An extended key continues on its first byte, 0, and leaves its second waiting for the first
  // page.
  if (yesno == 'N') throw console::RunEnded(1, "the applicant declined");
  // Only now is an earlier application given up.
  try {
    s.infile->empty();
  } catch (const console::DosError& error) {
    report_write_failure(s, error);
  }
  clear_dialog_box(s, 21, 7, 61, 13, 0);

  personal_info(s);
  location(s);
  bbs_info(s);
  mailer(s);
  mailer2(s);
  nodelist_flags(s);
  references(s);
  wrap_up(s);
}

void wrap_up(State& s) {
  s.con.clear();
  s.con.hide_cursor();
  s.con.show_stored_screen(s.END);
  s.con.wait_byte();
}

int run(console::Console& con) {
  // The run starts in the colours of the cell under the cursor.
  console::Screen& screen = con.screen();
  screen.set_colors(screen.at(screen.cursor().column, screen.cursor().row).attr);
  State s(con);
  con.clear();
  show_background(s);
  create_file(s);
  get_info(s);
  // Closed explicitly, while the console can still show a failure of this last step.
  try {
    s.infile->close();
  } catch (const console::DosError& error) {
    report_write_failure(s, error);
  }
  con.move_cursor(1, 24);
  return 1;
}

}  // namespace package
