/*
 * Turns a program's arguments into board options, a request for a text or a one-line error, and
 * builds the usage, help and version texts. parse_options walks the words once, left to right, and
 * returns as soon as a bad option or a request for a text settles the outcome. The texts are
 * written out by hand rather than derived from the parser, so a new option or a changed range has
 * to be entered in both.
 */
#include "hosts/command_line.h"

#include <charconv>

namespace hosts {
namespace {

// A whole number from `least` to `most`.
std::optional<long> bounded(const std::string& s, long least, long most) {
  long n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // The end check refuses trailing characters: "5m" parses as 5 but stops at the "m". An empty
  // string or a number too large for a long sets ec.
  if (ec != std::errc() || end != s.data() + s.size() || n < least || n > most) {
    return std::nullopt;
  }
  return n;
}

}  // namespace

std::string usage(const std::string& program) {
  return "usage: " + program +
         " [--door DROPFILE] [--telnet] [--idle SECONDS] [--spool DIR] [--esc-timeout MS]"
         " | -h | --help | --version";
}

std::string help(const std::string& program, std::string_view what, std::string_view own_statuses) {
  // Lines the second usage line up under the first option: "usage: " and the space after the name
  // make 8, so "vrxapp" gives 14 spaces.
  const std::string indent(program.size() + 8, ' ');
  std::string text = program + " - " + std::string(what) + "\n\n";
  text += "usage: " + program + " [--door DROPFILE] [--telnet] [--spool DIR]\n" + indent +
          "[--idle SECONDS] [--esc-timeout MS]\n       " + program + " -h | --help | --version\n\n";
  text +=
      "Without options the program runs on this terminal (at least 80x25). --door and\n"
      "--telnet serve a bulletin board's caller on standard input and output instead.\n"
      "Words that are not options (and all after \"--\") are ignored; an unknown option\n"
      "is refused with status 2.\n\n"
      "  --door DROPFILE    door mode: the board's drop file (DOOR32.SYS, DOOR.SYS or\n"
      "                     DORINFOx.DEF) gives the caller, the node, the time left\n";
  text += board::has_telnet()
              ? "  --telnet           standard input and output are a TCP connection (inetd, a\n"
                "                     systemd socket with Accept=yes), spoken to in telnet\n"
              : "  --telnet           not in this build (it was built without libtelnet):\n"
                "                     refused with status 2\n";
  text +=
      "  --spool DIR        run in a new directory under DIR, one per session (also on\n"
      "                     this terminal, for a caller over SSH)\n"
      "  --idle SECONDS     let a caller silent that long go (1 to 86400, default 300)\n"
      "  --esc-timeout MS   how long a lone Esc waits for the rest of a key sequence\n"
      "                     (1 to 5000; default 250 on a board and over SSH, else 25)\n"
      "  -h, --help         show this help and exit\n"
      "  --version          show the version and exit\n\n"
      "Exit status:\n";
  // Inserted as it stands, so it must end with a line end or status 2 would join its last line.
  text += own_statuses;
  text +=
      "  2     a bad option, or a drop file or spool directory that cannot be used\n"
      "  66    the input ended while the program waited for a key\n"
      "  129   on a board, a caller gone, idle or out of time\n"
      "  129, 130, 131, 143\n"
      "        the terminal hung up (SIGHUP), Ctrl+C (SIGINT), Ctrl+\\ (SIGQUIT) or\n"
      "        SIGTERM: the program puts the terminal back, then dies of that signal\n"
      "        (a shell shows 128 + its number)\n"
      "  141   the output was closed while the program wrote to it: it dies of SIGPIPE\n";
  return text;
}

std::string version_line(const std::string& program) { return program + " (vrxpack) " VRX_VERSION; }

Parsed parse_options(const std::vector<std::string>& args) {
  board::Options o;
  bool session_option = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Returns at once, so the check after the loop is skipped too: "--idle 30 --help" gives the
    // help, not an error.
    if (a == "--help" || a == "-h" || a == "--version") {
      return {o, "", a == "--version" ? Request::version : Request::help};
    }
    if (a == "--") break;  // the end of the options: the rest is ignored
    if (a.empty() || a[0] != '-' || a == "-") continue;  // a word, not an option
    if (a == "--telnet") {
      o.telnet = true;
      continue;
    }
    if (a != "--door" && a != "--idle" && a != "--spool" && a != "--esc-timeout") {
      return {std::nullopt, "unknown option \"" + a + "\""};
    }
    if (i + 1 >= args.size()) return {std::nullopt, a + " needs a value"};
    // The next word is the value whatever it looks like, even "--" or "--help". The reference `a`
    // still names the option after the index moves on.
    const std::string& value = args[++i];
    if (a == "--door") {
      if (value.empty()) return {std::nullopt, "--door needs a drop file"};
      o.drop_file = value;
      continue;
    }
    if (a == "--spool") {
      if (value.empty()) return {std::nullopt, "--spool needs a directory"};
      o.spool = value;
      continue;
    }
    if (a == "--idle") {
      session_option = true;  // a limit of a board session
      const auto n = bounded(value, 1, 86400);
      if (!n) return {std::nullopt, "--idle takes seconds from 1 to 86400, not \"" + value + "\""};
      o.idle = std::chrono::seconds(*n);
    } else {
      // Only --esc-timeout can get here; another option let through above needs its own branch
      // before this one.
      const auto n = bounded(value, 1, 5000);
      if (!n) {
        return {std::nullopt,
                "--esc-timeout takes milliseconds from 1 to 5000, not \"" + value + "\""};
      }
      o.esc_timeout = std::chrono::milliseconds(*n);
      // Lets run_main tell a given value from the default: on the terminal it passes the timeout
      // on only when this is set.
      o.esc_timeout_given = true;
    }
  }
  // Checked only after the loop because the order is free: "--idle 30 --telnet" is good.
  if (session_option && !o.on_board()) return {std::nullopt, "--idle needs --door or --telnet"};
  return {o, ""};
}

}  // namespace hosts
