#include "package/form_pages.h"

#include <array>
#include <cstddef>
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

// One field of a box of three answers.
struct AnswerField {
  std::string_view label;     // shown left of the answer
  int most;                   // characters the answer may have
  std::string_view recorded;  // what precedes the answer on its line of the file
};

// A box of three answers: the frame and its save slot, the title over the top border, the
// heading the file gets before the first answer, and the columns of the labels and of the
// answers, whose rows are the third to fifth of the frame.
struct AnswerBox {
  console::Rect frame;
  int boxnum;
  std::string_view title;
  std::string_view heading;
  int label_column, answer_column;
  std::array<AnswerField, 3> fields;
  std::string_view block_end = {};  // ends the last answer's line
};

constexpr AnswerBox kLocationBox{
    .frame = {33, 8, 60, 14},
    .boxnum = 6,
    .title = " Location Info ",
    .heading = "\nLocation Info\n-------------\n",
    .label_column = 36,
    .answer_column = 43,
    .fields = {{{"City", 15, "City: "}, {"State", 2, "State: "}, {"Zip", 10, "Zip: "}}}};
constexpr AnswerBox kBoardBox{.frame = {12, 9, 48, 15},
                              .boxnum = 7,
                              .title = " BBS Information ",
                              .heading = "\nBBS Info\n--------\n",
                              .label_column = 15,
                              .answer_column = 26,
                              .fields = {{{"BBS Name", 20, "Name: "},
                                          {"BBS Phone", 12, "Phone: "},
                                          {"Software", 15, "Software: "}}},
                              .block_end = "\n"};  // the empty line that ends the block
constexpr AnswerBox kUserReferencesBox{.frame = {11, 11, 54, 17},
                                       .boxnum = 11,
                                       .title = " User References ",
                                       .heading = "\nUser References\n---------------\n",
                                       .label_column = 13,
                                       .answer_column = 33,
                                       .fields = {{{"1st User Reference", 20, "1st: "},
                                                   {"2nd User Reference", 20, "2nd: "},
                                                   {"3rd User Reference", 20, "3rd: "}}}};
constexpr AnswerBox kBoardReferencesBox{.frame = {35, 8, 77, 14},
                                        .boxnum = 12,
                                        .title = " BBS References ",
                                        .heading = "\nBBS References\n--------------\n",
                                        .label_column = 37,
                                        .answer_column = 56,
                                        .fields = {{{"1st BBS Reference", 20, "1st: "},
                                                    {"2nd BBS Reference", 20, "2nd: "},
                                                    {"3rd BBS Reference", 20, "3rd: "}}}};

// A question in a box of its own (white on cyan, as the box leaves it): the frame and its
// save slot, the question's lines, where the answer is typed over a placeholder of `most`
// characters (none: one key is the answer), and what precedes the answer on its line of the
// file, after the heading, if any, that the file gets once the box is drawn.
struct QuestionLine {
  int column, row;
  std::string_view text;  // none: no line
};
struct Question {
  console::Rect frame;
  int boxnum;
  std::array<QuestionLine, 2> lines;
  int answer_column, answer_row, most;
  std::string_view recorded;
  std::string_view heading = {};
};

constexpr std::array<Question, 5> kPersonalQuestions = {{
    {.frame = {24, 6, 53, 11},
     .boxnum = 1,
     .lines = {{{26, 7, "What is your handle/alias?"}, {}}},
     .answer_column = 31,
     .answer_row = 9,
     .most = 15,
     .recorded = "Handle: ",
     .heading = "Personal/General Info\n---------------------\n"},
    {.frame = {36, 7, 62, 12},
     .boxnum = 2,
     .lines = {{{37, 8, " What is your real name?"}, {}}},
     .answer_column = 42,
     .answer_row = 10,
     .most = 15,
     .recorded = "Real Name: "},
    {.frame = {15, 10, 50, 14},
     .boxnum = 3,
     .lines = {{{17, 11, "What is your voice phone number?"}, {}}},
     .answer_column = 26,
     .answer_row = 13,
     .most = 12,
     .recorded = "Phone: "},
    {.frame = {12, 10, 40, 16},
     .boxnum = 4,
     .lines = {{{13, 11, " What is the best time for"}, {19, 12, "us to call you?"}}},
     .answer_column = 19,
     .answer_row = 14,
     .most = 15,
     .recorded = "Time to Call: "},
    {.frame = {27, 6, 54, 9},
     .boxnum = 5,
     .lines = {{{29, 7, "Can we call you collect?"}, {37, 8, "[Y/N]"}}},
     .answer_column = 0,
     .answer_row = 0,
     .most = 0,
     .recorded = "Collect: "},
}};

// Opens `box` with its labels and placeholders, records the heading with the cursor on the
// first answer, reads and records the three answers in turn, and closes the box.
void answer_box(State& s, const AnswerBox& box) {
  const console::Rect& f = box.frame;
  dialog_box(s, f.left, f.top, f.right, f.bottom, box.boxnum, box.title);
  const int first_row = f.top + 2;
  for (std::size_t i = 0; i < box.fields.size(); ++i) {
    text_at(s, box.label_column, first_row + static_cast<int>(i), box.fields[i].label);
  }
  for (std::size_t i = 0; i < box.fields.size(); ++i) {
    placeholder(s, box.answer_column, first_row + static_cast<int>(i), box.fields[i].most);
  }
  s.con.move_cursor(box.answer_column, first_row);
  record(s, box.heading);
  for (std::size_t i = 0; i < box.fields.size(); ++i) {
    const AnswerField& field = box.fields[i];
    std::string answer = read_at(s, box.answer_column, first_row + static_cast<int>(i), field.most);
    if (i + 1 == box.fields.size()) answer += box.block_end;
    record_line(s, field.recorded, answer);
  }
  clear_dialog_box(s, f.left, f.top, f.right, f.bottom, box.boxnum);
}

}  // namespace

void personal_info(State& s) {
  title_line(s, "Personal Data/General Information", 2);
  for (const Question& q : kPersonalQuestions) {
    const console::Rect& f = q.frame;
    dialog_box(s, f.left, f.top, f.right, f.bottom, q.boxnum, "");
    if (!q.heading.empty()) record(s, q.heading);
    for (const QuestionLine& line : q.lines) {
      if (!line.text.empty()) text_at(s, line.column, line.row, line.text);
    }
    std::string answer;
    if (q.most > 0) {
      answer = ask(s, q.answer_column, q.answer_row, q.most);
    } else {
      // Any key is the answer: a letter upper-cased, anything else as it came (Enter a
      // carriage return, an extended key its leading zero, whose second byte stays for the
      // next input).
      answer = std::string(1, static_cast<char>(upper(s.con.wait_byte())));
    }
    record_line(s, q.recorded, answer);
    clear_dialog_box(s, f.left, f.top, f.right, f.bottom, q.boxnum);
  }
  clear_title(s, 2);
}

void location(State& s) { answer_box(s, kLocationBox); }

void bbs_info(State& s) { answer_box(s, kBoardBox); }

void references(State& s) {
  answer_box(s, kUserReferencesBox);
  answer_box(s, kBoardReferencesBox);
}

}  // namespace package
