#include "generator/record.h"

#include <array>

#include "dos/dos_file.h"

namespace generator {
namespace {

// First box: the name column is 15 characters wide, the answer starts in column 19.
constexpr std::array<std::string_view, 9> kGeneralNames = {
    "Alias          ", "Name           ", "Age            ", "Voice Phone    ", "Data Phone     ",
    "Computer Type  ", "Modem          ", "Hard           ", "Groups         ",
};

// A frame line of 79 bytes: corner, `left` dashes, the column joint, dashes to the end.
std::string frame(char corner, int left, char joint) {
  std::string line(1, corner);
  line.append(static_cast<std::size_t>(left), '\xC4');
  line.push_back(joint);
  line.append(static_cast<std::size_t>(79 - 2 - left), '\xC4');
  return line;
}

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

std::string_view record_file_name(Interest interest) { return interest_texts(interest).file_name; }

std::string application_record(Interest interest, const std::vector<std::string>& general_answers,
                               const std::vector<std::string>& interest_answers) {
  std::string out;
  const auto line = [&out](std::string_view text) {
    out.append(text);
    out.append(kLineEnd);
  };
  // A label: the name between two bars, then one space; the answer follows as given.
  const auto answer = [&out](std::string_view name, std::string_view text) {
    out.append("\xB3");
    out.append(name);
    out.append("\xB3 ");
    out.append(text);
    out.append(kLineEnd);
  };
  line(frame('\xDA', 15, '\xC2'));
  for (std::size_t i = 1; i <= kGeneralNames.size(); ++i) {
    answer(kGeneralNames[i - 1], general_answers[i]);
  }
  line(frame('\xC0', 15, '\xC1'));
  line(frame('\xDA', 21, '\xC2'));
  const auto& names = interest_texts(interest).record_names;
  for (std::size_t j = 1; j <= names.size(); ++j) answer(names[j - 1], interest_answers[j]);
  line(frame('\xC0', 21, '\xC1'));
  return out;
}

void write_application_record(Interest interest, const std::vector<std::string>& general_answers,
                              const std::vector<std::string>& interest_answers) {
  console::dos::DosFile::write_whole_file(
      std::string(record_file_name(interest)),
      application_record(interest, general_answers, interest_answers),
      console::dos::DosFile::Durability::synced);
}

}  // namespace generator
