#include "terminal.h"

#include <unistd.h>

#include <clocale>

#include "terminal_host.h"

namespace console {

int run_in_terminal(Entry entry) {
  std::setlocale(LC_CTYPE, "");  // the charset decides between UTF-8 and code page 437
  const Settings settings = Settings::from_environment();
  try {
    TerminalHost host(STDIN_FILENO, STDOUT_FILENO, TerminalOptions::from_environment());
    const int status = run_program(host, settings, entry);
    host.restore();
    return status;
  } catch (...) {
    // An exception the runner does not map to a status: it has unwound through the host,
    // which put the terminal back; let it go on as it would have.
    throw;
  }
}

}  // namespace console
