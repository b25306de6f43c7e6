/*
 * Turns a board program's arguments into an Options value or a one-line error, and builds the
 * texts it prints about itself. parse_options goes through the arguments once, left to right, and
 * stops at the first error or at --help or --version. An error may quote an argument as it was
 * typed; say escapes it on the way to standard error. The help text repeats the ranges and
 * defaults as plain words, so a change to the parser or to Options has to be made there too.
 */
#include "board/options.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace board {
namespace {

// A whole number from `least` to `most`.
std::optional<long> bounded(const std::string& s, long least, long most) {
  long n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // from_chars stops at the first character that does not fit, so "5m" yields 5 with `end` short
  // of the string's end and is refused. An empty string, a leading blank or plus sign, or a number
  // too big for long sets `ec`.
  if (ec != std::errc() || end != s.data() + s.size() || n < least || n > most) {
    return std::nullopt;
  }
  return n;
}

}  // namespace

// Fixed at compile time. parse_options takes --telnet in either build; it is run_on_board that
// refuses it with status 2.
bool has_telnet() {
#ifdef VRX_TELNET
  return true;
#else
  return false;
#endif
}

std::string usage(const std::string& program) {
  return "usage: " + program +
         " [--door DROPFILE] [--telnet] [--idle SECONDS] [--spool DIR] [--esc-timeout MS]"
         " | --help | --version";
}

std::string help(const std::string& program, std::string_view own_statuses) {
  // "usage: " and the blank after the name make 8, so the second line starts under the first
  // bracket: column 14 for a six-letter name.
  const std::string indent(program.size() + 8, ' ');
  std::string text = "usage: " + program + " [--door DROPFILE] [--telnet] [--spool DIR]\n" +
                     indent + "[--idle SECONDS] [--esc-timeout MS]\n       " + program +
                     " --help | --version\n\n";
  text +=
      "Without options the program runs on this terminal (at least 80x25). --door and\n"
      "--telnet serve a bulletin board's caller on standard input and output instead.\n\n"
      "  --door DROPFILE    door mode: the board's drop file (DOOR32.SYS, DOOR.SYS or\n"
      "                     DORINFOx.DEF) gives the caller, the node, the time left\n";
  text += has_telnet()
              ? "  --telnet           standard input and output are a TCP connection (inetd, a\n"
                "                     systemd socket with Accept=yes), spoken to in telnet\n"
              : "  --telnet           not in this build (it was built without libtelnet):\n"
                "                     refused with status 2\n";
  text +=
      "  --spool DIR        run in a new directory under DIR, one per session (also on\n"
      "                     this terminal, for a caller over SSH)\n"
      "  --idle SECONDS     let a caller silent that long go (1 to 86400, default 300)\n"
      "  --esc-timeout MS   how long a lone Esc waits for the rest of a key sequence\n"
      "                     (1 to 5000, default 250)\n"
      "  --help             show this help and exit\n"
      "  --version          show the version and exit\n\n"
      "Exit status:\n";
  // Goes in as given, so its last line must bring its own line end or status 2 would run on from
  // it.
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

std::string version_line(const std::string& program) {
  // VRX_VERSION has to be a string literal, since it is joined to the one before it at compile
  // time.
  return program + " (vrxpack) " VRX_VERSION;
}

Parsed parse_options(const std::vector<std::string>& args) {
  Options o;
  bool session_option = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Returns before the session check at the end, so "--idle 30 --help" is good although --idle
    // alone is not.
    if (a == "--help" || a == "--version") {
      return {o, "", a == "--help" ? Request::help : Request::version};
    }
    if (a == "--telnet") {
      o.telnet = true;
      continue;
    }
    // A new option with a value must be added here and get its own branch below: the last else
    // takes whatever is left as --esc-timeout.
    if (a != "--door" && a != "--idle" && a != "--spool" && a != "--esc-timeout") {
      return {std::nullopt, "unknown argument \"" + a + "\""};
    }
    if (i + 1 >= args.size()) return {std::nullopt, a + " needs a value"};
    // The next argument is the value whatever it looks like: "--door --telnet" names a drop file
    // called --telnet.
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
    session_option = true;  // a limit of a board session
    if (a == "--idle") {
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
  // Checked after the loop so that order does not matter: "--idle 30 --telnet" is good.
  if (session_option && !o.on_board()) {
    return {std::nullopt, "--idle and --esc-timeout need --door or --telnet"};
  }
  return {o, ""};
}

std::string escaped(std::string_view text) {
  std::string out;
  const auto hex = [&out](unsigned char b) {
    constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  };
  // No step in the loop head: each branch moves `i` on by the bytes it has used.
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Doubled, so that a typed \x1b cannot be mistaken for an escaped byte.
    if (b == '\\') {
      out += "\\\\";
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      hex(b);
      ++i;
    } else if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else {
      // A whole UTF-8 sequence (shortest form, no surrogate) passes, but for U+0080-U+009F.
      const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
      std::uint32_t cp = n == 4 ? b & 7u : n == 3 ? b & 15u : b & 31u;
      // The length check comes before the loop, which would otherwise read past the end on a
      // sequence cut short.
      bool ok = n != 0 && b <= 0xF4 && i + n <= text.size();
      for (std::size_t k = 1; ok && k < n; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        ok = (c & 0xC0) == 0x80;
        // Each further byte adds six bits: E2 95 94 goes 0x2, 0x95, 0x2554.
        cp = cp << 6 | (c & 0x3Fu);
      }
      // The lower bounds refuse overlong forms. For two bytes the bound is 0xA0 rather than 0x80,
      // which also shuts out the C1 controls: C2 9B gives 0x9B and is refused.
      ok = ok && cp >= (n == 2 ? 0xA0u : n == 3 ? 0x800u : 0x10000u) && cp <= 0x10FFFF &&
           !(cp >= 0xD800 && cp <= 0xDFFF);
      if (ok) {
        out.append(text.substr(i, n));
        i += n;
      } else {
        // Just the first byte is escaped; the ones after it are judged afresh, so good text behind
        // a broken sequence is kept.
        hex(b);
        ++i;
      }
    }
  }
  return out;
}

void say(const std::string& program, const std::string& text) {
  // escaped turns a NUL into \x00, so c_str() cannot cut the message short.
  std::fprintf(stderr, "%s: %s\n", escaped(program).c_str(), escaped(text).c_str());
}

}  // namespace board
