#include "generator/record.h"

#include <unistd.h>

#include <array>

#include "console/dos_error.h"
#include "console/dos_file.h"

namespace generator {
namespace {

// First box: 15-character names between two "\xB3", the answer from column 19.
constexpr std::array<std::string_view, 9> kGeneralLabels = {
    "\xB3"
    "Alias          \xB3 ",
    "\xB3Name           \xB3 ",
    "\xB3"
    "Age            \xB3 ",
    "\xB3Voice Phone    \xB3 ",
    "\xB3"
    "Data Phone     \xB3 ",
    "\xB3"
    "Computer Type  \xB3 ",
    "\xB3Modem          \xB3 ",
    "\xB3Hard           \xB3 ",
    "\xB3Groups         \xB3 ",
};

// Second box: 21-character names, the answer from column 25.
using InterestLabels = std::array<std::string_view, 7>;
constexpr InterestLabels kAnsiArtistLabels = {
    "\xB3# of ansi's per week \xB3 ", "\xB3Years Drawing Ansi   \xB3 ",
    "\xB3References          1\xB3 ", "\xB3                    2\xB3 ",
    "\xB3"
    "Best Boards Called  1\xB3 ",
    "\xB3                    2\xB3 ",
    "\xB3What they draw       \xB3 ",
};
constexpr InterestLabels kProgrammerLabels = {
    "\xB3Languages Used       \xB3 ", "\xB3Years Coding         \xB3 ",
    "\xB3References          1\xB3 ", "\xB3                    2\xB3 ",
    "\xB3"
    "Best Boards Called  1\xB3 ",
    "\xB3                    2\xB3 ",
    "\xB3What they can do     \xB3 ",
};
constexpr InterestLabels kCourierLabels = {
    "\xB3"
    "Able to call LD      \xB3 ",
    "\xB3Phone Bill MAX.      \xB3 ",
    "\xB3References          1\xB3 ",
    "\xB3                    2\xB3 ",
    "\xB3"
    "Boards They Call    1\xB3 ",
    "\xB3                    2\xB3 ",
    "\xB3                    3\xB3 ",
};
constexpr InterestLabels kDistributionLabels = {
    "\xB3"
    "BBS Name             \xB3 ",
    "\xB3"
    "BBS Phone Number     \xB3 ",
    "\xB3"
    "BBS NUP              \xB3 ",
    "\xB3Megz                 \xB3 ",
    "\xB3Speed                \xB3 ",
    "\xB3Specialties          \xB3 ",
    "\xB3"
    "Current Groups       \xB3 ",
};

const InterestLabels& interest_labels(Interest interest) {
  switch (interest) {
    case Interest::programmer:
      return kProgrammerLabels;
    case Interest::courier:
      return kCourierLabels;
    case Interest::distribution:
      return kDistributionLabels;
    case Interest::ansi_artist:
      break;
  }
  return kAnsiArtistLabels;
}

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

std::string_view record_file_name(Interest interest) {
  switch (interest) {
    case Interest::programmer:
      return "vrxprog.app";
    case Interest::courier:
      return "vrxcour.app";
    case Interest::distribution:
      return "vrxdist.app";
    case Interest::ansi_artist:
      break;
  }
  return "vrxansi.app";
}

std::string application_record(Interest interest, const std::vector<std::string>& general_answers,
                               const std::vector<std::string>& interest_answers) {
  std::string out;
  const auto line = [&out](std::string_view a, std::string_view b = {}) {
    out.append(a);
    out.append(b);
    out.append(kLineEnd);
  };
  line(frame('\xDA', 15, '\xC2'));
  for (std::size_t i = 1; i <= kGeneralLabels.size(); ++i) {
    line(kGeneralLabels[i - 1], general_answers[i]);
  }
  line(frame('\xC0', 15, '\xC1'));
  line(frame('\xDA', 21, '\xC2'));
  const InterestLabels& labels = interest_labels(interest);
  for (std::size_t j = 1; j <= labels.size(); ++j) line(labels[j - 1], interest_answers[j]);
  line(frame('\xC0', 21, '\xC1'));
  return out;
}

void write_application_record(Interest interest, const std::vector<std::string>& general_answers,
                              const std::vector<std::string>& interest_answers) {
  const std::string name(record_file_name(interest));
  const std::string temporary = name + ".new";
  try {
    console::DosFile file = console::DosFile::create(temporary);
    file.write(application_record(interest, general_answers, interest_answers));
    file.close();
    console::replace_file(temporary, name);
  } catch (const console::DosError& error) {
    ::unlink(temporary.c_str());  // a file only: a directory of that name stays
    // Report the interest's file, not the temporary one the user never asked for.
    std::string where = error.where();
    if (const std::size_t at = where.find(temporary); at != std::string::npos) {
      where.replace(at, temporary.size(), name);
    }
    throw console::DosError(error.message(), where);
  }
}

}  // namespace generator
