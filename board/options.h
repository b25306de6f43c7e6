// The command line of a program on a board: door mode, telnet, and what a session may last.
// No argument at all: the program runs on the terminal as ever.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace board {

struct Options {
  std::optional<std::string> drop_file;  // --door DROPFILE
  bool telnet = false;                   // --telnet
  std::chrono::seconds idle{300};        // --idle SECONDS
  std::optional<std::string> spool;      // --spool DIR (also on the terminal: a caller over SSH)
  // --esc-timeout MS: a lone Esc is told from a key sequence split by the network.
  std::chrono::milliseconds esc_timeout{250};

  bool on_board() const { return drop_file.has_value() || telnet; }
};

// What a good command line asks for: a run, or (--help, --version) only a text.
enum class Request { run, help, version };

struct Parsed {
  std::optional<Options> options;  // empty when the command line is bad
  std::string error;               // then: what is wrong, one line
  Request request = Request::run;  // --help and --version win over the options after them
};

// `args` without the program's name.
Parsed parse_options(const std::vector<std::string>& args);

// The one usage line for `program`.
std::string usage(const std::string& program);

// `text` fit for one line on a sysop's terminal: control characters, DEL and bytes that are
// not UTF-8 (or encode a C1 control) as \xNN, a backslash as \\; the rest as it is.
std::string escaped(std::string_view text);

// One line on standard error: "PROGRAM: TEXT", both escaped.
void say(const std::string& program, const std::string& text);

// What --help prints: the usage, every option, and the exit statuses, `own_statuses` (the
// program's own lines, "  N     when\n" each) before those every program shares.
std::string help(const std::string& program, std::string_view own_statuses);

// What --version prints: the program and the pack's version, one line.
std::string version_line(const std::string& program);

// Whether this build speaks telnet (it was built with libtelnet).
bool has_telnet();

}  // namespace board
