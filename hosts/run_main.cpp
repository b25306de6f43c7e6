#include "hosts/run_main.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "board/options.h"
#include "board/run_board.h"
#include "posix/session.h"
#include "terminal/terminal.h"

namespace hosts {

int run_main(int argc, char** argv, console::Entry entry, std::string_view own_statuses) {
  const std::string program =
      argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "program";
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const board::Parsed parsed = board::parse_options(args);
  if (!parsed.options) {
    std::fprintf(stderr, "%s: %s; %s\n", program.c_str(), parsed.error.c_str(),
                 board::usage(program).c_str());
    return 2;
  }
  if (parsed.request != board::Request::run) {
    const std::string text = parsed.request == board::Request::help
                                 ? board::help(program, own_statuses)
                                 : board::version_line(program) + "\n";
    // A text nobody got (a full disk, a closed pipe) is a failure, not a silent success.
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "%s: cannot write to standard output\n", program.c_str());
      return 1;
    }
    return 0;
  }
  const console::Ending ending = parsed.options->on_board()
                                     ? board::run_on_board(*parsed.options, entry)
                                     : console::run_in_terminal(entry);
  return ending.status;
}

}  // namespace hosts
