#include "package/form_pages.h"

#include <string>
#include <string_view>

#include "package/keys.h"
#include "package/output.h"
#include "package/window_kit.h"

namespace package {
namespace {

void text_at(State& s, int column, int row, std::string_view text) {
  s.con.move_cursor(column, row);
  s.con.print(text);
}

// The medium-shade run an answer of at most `most` characters is typed over.
void placeholder(State& s, int column, int row, int most) {
  text_at(s, column, row, std::string(static_cast<std::size_t>(most), '\xB1'));
}

// Reads an answer of at most `most` characters at (column, row), exactly as typed.
std::string read_at(State& s, int column, int row, int most) {
  s.con.move_cursor(column, row);
  return s.con.input_bounded(most + 1);  // the bounded line keeps limit - 1 characters
}

// A question of its own box: the placeholder, then the answer typed over it.
std::string ask(State& s, int column, int row, int most) {
  placeholder(s, column, row, most);
  return read_at(s, column, row, most);
}

// The labelled line of an answer. The answer is appended, never used as a format.
void record_line(State& s, std::string_view label, const std::string& answer) {
  std::string line(label);
  line += answer;
  line += '\n';
  record(s, line);
}

}  // namespace

void personal_info(State& s) {
  title_line(s, "Personal Data/General Information", 2);

  dialog_box(s, 24, 6, 53, 11, 1, "");
  record(s, "Personal/General Info\n---------------------\n");
  s.con.set_foreground(color::white);
  text_at(s, 26, 7, "What is your handle/alias?");
  const std::string handle = ask(s, 31, 9, 15);
  record_line(s, "Handle: ", handle);
  clear_dialog_box(s, 24, 6, 53, 11, 1);

  dialog_box(s, 36, 7, 62, 12, 2, "");
  text_at(s, 37, 8, " What is your real name?");
  const std::string realname = ask(s, 42, 10, 15);
  record_line(s, "Real Name: ", realname);
  clear_dialog_box(s, 36, 7, 62, 12, 2);

  dialog_box(s, 15, 10, 50, 14, 3, "");
  text_at(s, 17, 11, "What is your voice phone number?");
  const std::string phone = ask(s, 26, 13, 12);
  record_line(s, "Phone: ", phone);
  clear_dialog_box(s, 15, 10, 50, 14, 3);

  dialog_box(s, 12, 10, 40, 16, 4, "");
  text_at(s, 13, 11, " What is the best time for");
  text_at(s, 19, 12, "us to call you?");
  const std::string besttime = ask(s, 19, 14, 15);
  record_line(s, "Time to Call: ", besttime);
  clear_dialog_box(s, 12, 10, 40, 16, 4);

  // Any key is the answer: a letter upper-cased, anything else as it came (Enter a carriage
  // return, an extended key its leading zero, whose second byte stays for the next input).
  dialog_box(s, 27, 6, 54, 9, 5, "");
  text_at(s, 29, 7, "Can we call you collect?");
  text_at(s, 37, 8, "[Y/N]");
  const std::uint8_t collect = upper(s.con.wait_byte());
  record_line(s, "Collect: ", std::string(1, static_cast<char>(collect)));
  clear_dialog_box(s, 27, 6, 54, 9, 5);

  clear_title(s, 2);
}

void location(State& s) {
  dialog_box(s, 33, 8, 60, 14, 6, " Location Info ");
  s.con.set_foreground(color::white);
  text_at(s, 36, 10, "City");
  text_at(s, 36, 11, "State");
  text_at(s, 36, 12, "Zip");
  placeholder(s, 43, 10, 15);
  placeholder(s, 43, 11, 2);
  placeholder(s, 43, 12, 10);
  s.con.move_cursor(43, 10);
  record(s, "\nLocation Info\n-------------\n");
  const std::string city = read_at(s, 43, 10, 15);
  record_line(s, "City: ", city);
  const std::string state = read_at(s, 43, 11, 2);
  record_line(s, "State: ", state);
  const std::string zip = read_at(s, 43, 12, 10);
  record_line(s, "Zip: ", zip);
  clear_dialog_box(s, 33, 8, 60, 14, 6);
}

void bbs_info(State& s) {
  dialog_box(s, 12, 9, 48, 15, 7, " BBS Information ");
  text_at(s, 15, 11, "BBS Name");
  text_at(s, 15, 12, "BBS Phone");
  text_at(s, 15, 13, "Software");
  placeholder(s, 26, 11, 20);
  placeholder(s, 26, 12, 12);
  placeholder(s, 26, 13, 15);
  s.con.move_cursor(26, 11);
  record(s, "\nBBS Info\n--------\n");
  const std::string bbsname = read_at(s, 26, 11, 20);
  record_line(s, "Name: ", bbsname);
  const std::string bbsphone = read_at(s, 26, 12, 12);
  record_line(s, "Phone: ", bbsphone);
  const std::string software = read_at(s, 26, 13, 15);
  record_line(s, "Software: ", software + "\n");  // the empty line that ends the block
  clear_dialog_box(s, 12, 9, 48, 15, 7);
}

void references(State& s) {
  s.con.set_colors(color::white, color::cyan);
  dialog_box(s, 11, 11, 54, 17, 11, " User References ");
  text_at(s, 13, 13, "1st User Reference");
  text_at(s, 13, 14, "2nd User Reference");
  text_at(s, 13, 15, "3rd User Reference");
  for (int row = 13; row <= 15; ++row) placeholder(s, 33, row, 20);
  s.con.move_cursor(33, 13);
  record(s, "\nUser References\n---------------\n");
  const std::string first = read_at(s, 33, 13, 20);
  record_line(s, "1st: ", first);
  const std::string second = read_at(s, 33, 14, 20);
  record_line(s, "2nd: ", second);
  const std::string third = read_at(s, 33, 15, 20);
  record_line(s, "3rd: ", third);
  clear_dialog_box(s, 11, 11, 54, 17, 11);

  dialog_box(s, 35, 8, 77, 14, 12, " BBS References ");
  text_at(s, 37, 10, "1st BBS Reference");
  text_at(s, 37, 11, "2nd BBS Reference");
  text_at(s, 37, 12, "3rd BBS Reference");
  for (int row = 10; row <= 12; ++row) placeholder(s, 56, row, 20);
  s.con.move_cursor(56, 10);
  record(s, "\nBBS References\n--------------\n");
  const std::string bbs1 = read_at(s, 56, 10, 20);
  record_line(s, "1st: ", bbs1);
  const std::string bbs2 = read_at(s, 56, 11, 20);
  record_line(s, "2nd: ", bbs2);
  const std::string bbs3 = read_at(s, 56, 12, 20);
  record_line(s, "3rd: ", bbs3);
  clear_dialog_box(s, 35, 8, 77, 14, 12);
}

}  // namespace package
