#include "generator/questionnaire.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/colors.h"
#include "core/dos_error.h"
#include "core/host.h"
#include "generator/edit_form.h"
#include "generator/record.h"
#include "generator/screens.h"

namespace generator {

namespace color = console::color;
namespace {

// Every label is 33 characters, so each field starts right after its colon (column 34).
constexpr std::array<std::string_view, 9> kGeneralQuestions = {
    " \xF0 Your Handle/Alias            :", " \xF0 Your Real Name               :",
    " \xF0 Your Birthdate  (XX-XX-XX)   :", " \xF0 Your Voice Phone Number      :",
    " \xF0 Your Data Phone Number       :", " \xF0 Your Computer Spec's         :",
    " \xF0 Your Modem Type and Speed    :", " \xF0 Your Hard Drive Size         :",
    " \xF0 Your Previous Group Affil's  :",
};

// One page's fields, all in column 34 on consecutive rows, with Esc allowed everywhere.
struct PageLayout {
  int first_row;
  int width;
  std::vector<int> numeric;  // questions of type 2 (digits, space, "-", ".")
};

// Fills the page's arrays for `count` fields (index 0 present and 0), sets every value to
// a single space, and edits them. Gives the answers as edit_form left them.
std::vector<std::string> ask_page(console::Console& con, const PageLayout& page, int count) {
  const auto size = static_cast<std::size_t>(count + 1);
  std::vector<std::int16_t> rows(size, 0), columns(size, 0), esc_guard(size, 0), lengths(size, 0),
      field_types(size, 0);
  std::vector<std::string> answers(size);
  for (int i = 1; i <= count; ++i) {
    rows[i] = static_cast<std::int16_t>(page.first_row + i - 1);
    columns[i] = 34;
    lengths[i] = static_cast<std::int16_t>(page.width);
    answers[i].assign(1, ' ');
  }
  for (int i : page.numeric) field_types[i] = 2;
  const auto field_count = static_cast<std::int16_t>(count);
  edit_form(con, rows, columns, field_count, esc_guard, answers, lengths, field_types);
  return answers;
}

}  // namespace

void draw_band(console::Console& con, int bar_row, int band_rows) {
  con.set_colors(color::white, color::black);
  con.locate({.column = 1, .row = bar_row});
  con.print_line(std::string(80, '\xDC'));
  con.set_colors(color::black, color::light_grey);
  for (int row = bar_row + 1; row <= bar_row + band_rows; ++row) {
    con.locate({.column = 1, .row = row});
    con.print_line(std::string(80, ' '));
  }
  con.locate({.column = 1, .row = bar_row + band_rows + 1});
  con.set_colors(color::dark_grey, color::black);
  con.print_line(std::string(80, '\xDF'));
}

void draw_page_header(console::Console& con) {
  con.clear();
  con.locate({.column = 1, .row = 1});
  con.set_foreground(color::white);
  con.print_line(std::string(80, '\xDC'));
  con.set_colors(color::dark_grey, color::light_grey);
  con.print_line(" \xF9" + std::string(76, ' ') + "\xF9 ");
  con.set_colors(color::dark_grey, color::black);
  con.print_line(std::string(80, '\xDF'));
  con.locate({.column = 12, .row = 2});
  con.set_colors(color::blue, color::light_grey);
  con.print_line("VRX (Pigmentry) Application Generator 12/93 By Vantor");
  draw_band(con, 4, 9);
}

void run_questionnaire(console::Console& con, Interest interest) {
  // General page: questions at rows 5-13, fields of 45 cells ending at column 78.
  draw_page_header(con);
  con.set_colors(color::black, color::light_grey);
  for (int i = 1; i <= 9; ++i) {
    con.locate({.column = 1, .row = 4 + i});
    con.print_line(kGeneralQuestions[static_cast<std::size_t>(i - 1)]);
  }
  con.set_foreground(color::magenta);  // the answers show magenta on grey
  const std::vector<std::string> general_answers =
      ask_page(con, {.first_row = 5, .width = 45, .numeric = {3, 4, 5}}, 9);

  // Interest page below it: rows 16-22, fields of 47 cells ending at column 80.
  draw_band(con, 15, 7);
  con.set_colors(color::black, color::light_grey);
  const auto& questions = interest_texts(interest).questions;
  for (int j = 1; j <= 7; ++j) {
    con.locate({.column = 1, .row = 15 + j});
    con.print_line(questions[static_cast<std::size_t>(j - 1)]);
  }
  con.set_foreground(color::magenta);
  const std::vector<std::string> interest_answers =
      ask_page(con, {.first_row = 16, .width = 47, .numeric = {2}}, 7);

  try {
    show_closing_screen(con);
  } catch (const console::RunEnded& ended) {
    // Nothing is left to answer at the closing screen: a caller who hangs up there (or whose
    // input ends) keeps the whole record. An interrupt still leaves without one.
    if (ended.status() != console::kHangupStatus && ended.status() != console::kInputEndedStatus) {
      throw;
    }
    try {
      write_application_record(interest, general_answers, interest_answers);
    } catch (const console::DosError&) {
      throw console::RunEnded(1, "the record could not be written");  // nobody sees a report
    }
    throw;
  }
  write_application_record(interest, general_answers, interest_answers);
}

}  // namespace generator
