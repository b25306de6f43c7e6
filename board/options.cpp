#include "board/options.h"

#include <charconv>

namespace board {
namespace {

// A whole number from `least` to `most`.
std::optional<long> bounded(const std::string& s, long least, long most) {
  long n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size() || n < least || n > most) {
    return std::nullopt;
  }
  return n;
}

}  // namespace

std::string usage(const std::string& program) {
  return "usage: " + program +
         " [--door DROPFILE] [--telnet] [--idle SECONDS] [--spool DIR] [--esc-timeout MS]";
}

Parsed parse_options(const std::vector<std::string>& args) {
  Options o;
  bool session_option = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--telnet") {
      o.telnet = true;
      continue;
    }
    if (a != "--door" && a != "--idle" && a != "--spool" && a != "--esc-timeout") {
      return {std::nullopt, "unknown argument \"" + a + "\""};
    }
    if (i + 1 >= args.size()) return {std::nullopt, a + " needs a value"};
    const std::string& value = args[++i];
    if (a == "--door") {
      if (value.empty()) return {std::nullopt, "--door needs a drop file"};
      o.drop_file = value;
      continue;
    }
    session_option = true;
    if (a == "--spool") {
      if (value.empty()) return {std::nullopt, "--spool needs a directory"};
      o.spool = value;
    } else if (a == "--idle") {
      const auto n = bounded(value, 1, 86400);
      if (!n) return {std::nullopt, "--idle takes seconds from 1 to 86400, not \"" + value + "\""};
      o.idle = std::chrono::seconds(*n);
    } else {
      const auto n = bounded(value, 1, 5000);
      if (!n) {
        return {std::nullopt,
                "--esc-timeout takes milliseconds from 1 to 5000, not \"" + value + "\""};
      }
      o.esc_timeout = std::chrono::milliseconds(*n);
    }
  }
  if (session_option && !o.on_board()) {
    return {std::nullopt, "--idle, --spool and --esc-timeout need --door or --telnet"};
  }
  return {o, ""};
}

}  // namespace board
