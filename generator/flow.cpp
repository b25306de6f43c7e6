/*
 * Drives one session from the opening screens to the exit status. run() calls the steps in order
 * and passes the chosen interest to the questionnaire. The steps catch nothing themselves: a
 * console failure or a cut-off run travels up as an exception to run(), whose handlers decide
 * whether the screen files are discarded.
 */
#include "generator/flow.h"

#include <string>
#include <string_view>

#include "core/colors.h"
#include "generator/questionnaire.h"
#include "generator/screens.h"

namespace generator {

namespace color = console::color;
namespace {

struct MenuKey {
  std::string_view key;
  Interest interest;
};
constexpr MenuKey kMenuKeys[] = {{"1", Interest::ansi_artist},
                                 {"2", Interest::programmer},
                                 {"3", Interest::courier},
                                 {"4", Interest::distribution}};

void draw_menu(console::Console& con) {
  con.set_colors(color::white, color::black);
  // 34 cells match the title row below: 1 for the dot, 31 for the text, 2 for the closing dot and
  // its space.
  con.print_line(std::string(34, '\xDC'));
  con.set_colors(color::dark_grey, color::light_grey);
  con.print("\xF9");
  con.set_colors(color::blue, color::light_grey);
  con.print(" VRX Application Generator 1.1 ");
  con.set_colors(color::dark_grey, color::light_grey);
  con.print_line("\xF9 ");
  con.set_colors(color::dark_grey, color::black);
  con.print_line(std::string(34, '\xDF'));
  con.print_line();
  // The frame's corner fades from yellow through light red and red to dark grey.
  con.set_colors(color::yellow, color::black);
  con.print("\xDA");
  con.set_colors(color::light_red, color::black);
  con.print("\xC4");
  con.set_colors(color::red, color::black);
  con.print("\xC4");
  con.set_colors(color::dark_grey, color::black);
  con.print_line(std::string(11, '\xC4'));
  con.set_colors(color::light_red, color::black);
  con.print("\xB3");
  con.set_colors(color::dark_grey, color::black);
  con.print_line(" 1. ANSi Artist");
  con.set_colors(color::red, color::black);
  con.print("\xB3");
  con.set_colors(color::dark_grey, color::black);
  con.print_line(" 2. Programmer");
  con.print_line("\xB3 3. Courier");
  con.print_line("\xB3 4. Distrobution");
  con.print_line("\xB3");
  con.print_line();
  con.print("Choose You Interest: [Q/Quit]");
}

}  // namespace

std::optional<Interest> choose_interest(console::Console& con) {
  for (;;) {
    bool interest_chosen = false;
    Interest interest = Interest::ansi_artist;
    con.clear();
    draw_menu(con);
    const std::string choice = con.input_answer();
    // The whole answer has to match, so "12" or an empty line selects nothing and the menu is
    // drawn again.
    for (const MenuKey& entry : kMenuKeys) {
      if (choice == entry.key) {
        interest_chosen = true;
        interest = entry.interest;
      }
    }
    if (choice == "q" || choice == "Q") return std::nullopt;
    if (interest_chosen) return interest;
  }
}

int leave_generator(console::Console& con) {
  remove_screen_files(con);
  con.set_colors(color::cyan, color::black);
  con.print_line("Returning You To DOS...");
  con.print_line("Thanks For Supporting VRX!");
  con.run_command("CLS");
  return 0;
}

int run(console::Console& con) {
  con.screen().set_wrap(console::Wrap::deferred);
  try {
    show_opening_screens(con);
    // An empty optional means q: the questionnaire is skipped, but the exit path below still runs.
    if (const std::optional<Interest> interest = choose_interest(con)) {
      run_questionnaire(con, *interest);
    }
    const int status = leave_generator(con);
    // Reached only once leave_generator() has returned; a DosError thrown in there skips this
    // call.
    discard_screen_files();
    return status;
  } catch (const console::DosError& error) {
    // A RunEnded thrown here is not caught by the handler below, which covers only the try block,
    // so nothing is discarded.
    con.fatal_report(error);  // the files stay, also when the run ends at the report's wait
    return 1;
  } catch (const console::RunEnded&) {
    discard_screen_files();  // cut off (a signal, a hangup, the end of the input)
    throw;
  }
}

}  // namespace generator
