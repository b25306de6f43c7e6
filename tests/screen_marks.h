// What the tests wait for on the programs' screens, and where it stands: the one place
// that knows the texts, for the end-to-end, board and bench harnesses alike (the web
// page's tests have web/screen_marks.py).
#pragma once

#include <string_view>

namespace screen_marks {

// brivolox's welcome question, waiting for its Y or N.
inline constexpr std::string_view kWelcomeQuestion = "Do you want to continue [Y/N]?";
inline constexpr int kWelcomeColumn = 28, kWelcomeRow = 12;

}  // namespace screen_marks
