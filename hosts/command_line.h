// The command line of a program: door mode, telnet, and what a session may last.
// No option at all: the program runs on the terminal as ever. Words that are not options
// (not starting with "-"), and everything after "--", are ignored, so that a board or a
// script passing words of its own does not stop the program; an unknown option is an error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/options.h"

namespace hosts {

// What a good command line asks for: a run, or (--help, --version) only a text.
enum class Request { run, help, version };

struct Parsed {
  std::optional<board::Options> options;  // empty when the command line is bad
  std::string error;                      // then: what is wrong, one line
  Request request = Request::run;         // --help and --version win over the options after them
};

// `args` without the program's name.
Parsed parse_options(const std::vector<std::string>& args);

// The one usage line for `program`.
std::string usage(const std::string& program);

// What --help (or -h) prints: one line saying what the program is (`what`), the usage,
// every option, and the exit statuses, `own_statuses` (the program's own lines,
// "  N     when\n" each) before those every program shares.
std::string help(const std::string& program, std::string_view what, std::string_view own_statuses);

// What --version prints: the program and the pack's version, one line.
std::string version_line(const std::string& program);

}  // namespace hosts
