#include "terminal.h"

#include <errno.h>  // program_invocation_short_name
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <optional>

#include "terminal_host.h"

namespace console::terminal {

posix::Ending run_in_terminal(dos::Entry entry,
                              std::optional<std::chrono::milliseconds> esc_timeout) {
  std::setlocale(LC_CTYPE, "");  // the charset decides between UTF-8 and code page 437
  std::optional<TerminalHost> host;
  try {
    TerminalOptions options = TerminalOptions::from_environment();
    if (esc_timeout) options.esc_timeout = *esc_timeout;
    host.emplace(STDIN_FILENO, STDOUT_FILENO, options);
  } catch (const std::exception& error) {
    // No host, no program (no descriptor left for the signal pipe, say); the terminal has
    // not been touched yet.
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.what());
    return {1, 0};
  }
  return posix::run_on_host(*host, entry);
}

}  // namespace console::terminal
