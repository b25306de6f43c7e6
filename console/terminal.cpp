#include "terminal.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <optional>

#include "spawn_interpreter.h"
#include "terminal_host.h"

namespace console {

int run_in_terminal(Entry entry) {
  std::setlocale(LC_CTYPE, "");  // the charset decides between UTF-8 and code page 437
  Settings settings = Settings::from_environment();
  std::optional<TerminalHost> host;
  try {
    host.emplace(STDIN_FILENO, STDOUT_FILENO, TerminalOptions::from_environment());
  } catch (const std::exception& error) {
    // No host, no program (no descriptor left for the signal pipe, say); the terminal has
    // not been touched yet.
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  SpawnInterpreter external({host->signal_fd(), [&host] { host->act_on_signals(); }});
  settings.external = &external;
  try {
    const int status = run_program(*host, settings, entry);
    host->restore();
    return status;
  } catch (...) {
    // An exception the runner does not map to a status: put the terminal back (nothing
    // unwinds an exception that no one catches) and let it go on as it would have.
    host.reset();
    throw;
  }
}

}  // namespace console
