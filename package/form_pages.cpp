#include "package/form_pages.h"

#include <string>
#include <string_view>

#include "package/keys.h"
#include "package/output.h"
#include "package/window_kit.h"

namespace package {
namespace {

constexpr int kWhite = 15, kCyan = 3;

void text_at(State& s, int column, int row, std::string_view text) {
  s.con.move_cursor(column, row);
  s.con.print(text);
}

// The medium-shade run an answer of at most `most` characters is typed over.
void placeholder(State& s, int column, int row, int most) {
  text_at(s, column, row, std::string(static_cast<std::size_t>(most), '\xB1'));
}

// Reads an answer of at most `most` characters at (column, row).
std::string answer_at(State& s, int column, int row, int most) {
  s.con.move_cursor(column, row);
  return s.con.input_bounded(most + 1);  // the bounded line keeps limit - 1 characters
}

// The labelled line of an answer, exactly as typed.
void record_answer(State& s, std::string_view label, const std::string& answer,
                   std::string_view end = "\n") {
  std::string line(label);
  line += answer;
  line += end;
  record(s, line);
}

// One question in a box of its own: the prompt, a placeholder, the answer and its line.
void single_question(State& s, int column, int row, int most, std::string_view label) {
  placeholder(s, column, row, most);
  record_answer(s, label, answer_at(s, column, row, most));
}

// A box of three labelled inputs, already drawn with its labels and placeholders: the
// block heading goes to the file with the cursor on the first input, then each answer is
// read at its placeholder and recorded.
struct Input {
  int column, row, most;
  std::string_view label;
  std::string_view end = "\n";
};

void three_inputs(State& s, std::string_view heading, const Input (&inputs)[3]) {
  for (const Input& in : inputs) placeholder(s, in.column, in.row, in.most);
  s.con.move_cursor(inputs[0].column, inputs[0].row);
  record(s, heading);
  for (const Input& in : inputs) {
    record_answer(s, in.label, answer_at(s, in.column, in.row, in.most), in.end);
  }
}

}  // namespace

void personal_info(State& s) {
  title_line(s, "Personal Data/General Information", 2);

  dialog_box(s, 24, 6, 53, 11, 1, "");
  record(s, "Personal/General Info\n---------------------\n");
  s.con.set_foreground(kWhite);
  text_at(s, 26, 7, "What is your handle/alias?");
  single_question(s, 31, 9, 15, "Handle: ");
  clear_dialog_box(s, 24, 6, 53, 11, 1);

  dialog_box(s, 36, 7, 62, 12, 2, "");
  text_at(s, 37, 8, " What is your real name?");
  single_question(s, 42, 10, 15, "Real Name: ");
  clear_dialog_box(s, 36, 7, 62, 12, 2);

  dialog_box(s, 15, 10, 50, 14, 3, "");
  text_at(s, 17, 11, "What is your voice phone number?");
  single_question(s, 26, 13, 12, "Phone: ");
  clear_dialog_box(s, 15, 10, 50, 14, 3);

  dialog_box(s, 12, 10, 40, 16, 4, "");
  text_at(s, 13, 11, " What is the best time for");
  text_at(s, 19, 12, "us to call you?");
  single_question(s, 19, 14, 15, "Time to Call: ");
  clear_dialog_box(s, 12, 10, 40, 16, 4);

  // Any key is the answer: a letter upper-cased, anything else as it came (Enter a carriage
  // return, an extended key its leading zero).
  dialog_box(s, 27, 6, 54, 9, 5, "");
  text_at(s, 29, 7, "Can we call you collect?");
  text_at(s, 37, 8, "[Y/N]");
  const std::uint8_t collect = upper(s.con.wait_byte());
  record_answer(s, "Collect: ", std::string(1, static_cast<char>(collect)));
  clear_dialog_box(s, 27, 6, 54, 9, 5);

  clear_title(s, 2);
}

void location(State& s) {
  dialog_box(s, 33, 8, 60, 14, 6, " Location Info ");
  s.con.set_foreground(kWhite);
  text_at(s, 36, 10, "City");
  text_at(s, 36, 11, "State");
  text_at(s, 36, 12, "Zip");
  three_inputs(s, "\nLocation Info\n-------------\n",
               {{43, 10, 15, "City: "}, {43, 11, 2, "State: "}, {43, 12, 10, "Zip: "}});
  clear_dialog_box(s, 33, 8, 60, 14, 6);
}

void bbs_info(State& s) {
  dialog_box(s, 12, 9, 48, 15, 7, " BBS Information ");
  text_at(s, 15, 11, "BBS Name");
  text_at(s, 15, 12, "BBS Phone");
  text_at(s, 15, 13, "Software");
  // The software line also ends the block with its empty line.
  three_inputs(
      s, "\nBBS Info\n--------\n",
      {{26, 11, 20, "Name: "}, {26, 12, 12, "Phone: "}, {26, 13, 15, "Software: ", "\n\n"}});
  clear_dialog_box(s, 12, 9, 48, 15, 7);
}

void references(State& s) {
  s.con.set_colors(kWhite, kCyan);
  dialog_box(s, 11, 11, 54, 17, 11, " User References ");
  text_at(s, 13, 13, "1st User Reference");
  text_at(s, 13, 14, "2nd User Reference");
  text_at(s, 13, 15, "3rd User Reference");
  three_inputs(s, "\nUser References\n---------------\n",
               {{33, 13, 20, "1st: "}, {33, 14, 20, "2nd: "}, {33, 15, 20, "3rd: "}});
  clear_dialog_box(s, 11, 11, 54, 17, 11);

  dialog_box(s, 35, 8, 77, 14, 12, " BBS References ");
  text_at(s, 37, 10, "1st BBS Reference");
  text_at(s, 37, 11, "2nd BBS Reference");
  text_at(s, 37, 12, "3rd BBS Reference");
  three_inputs(s, "\nBBS References\n--------------\n",
               {{56, 10, 20, "1st: "}, {56, 11, 20, "2nd: "}, {56, 12, 20, "3rd: "}});
  clear_dialog_box(s, 35, 8, 77, 14, 12);
}

}  // namespace package
