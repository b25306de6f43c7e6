/*
 * Sends a command to the built-in shell when `comspec` is empty and otherwise to `external`,
 * throwing when that is null.
 */
#include "interpreter.h"

#include <cstdlib>

#include "builtin_shell.h"
#include "core/dos_error.h"

namespace console::dos {

Settings Settings::from_environment() {
  Settings settings;
  // getenv returns null for an unset variable, which must not be assigned to a string.
  if (const char* comspec = std::getenv("COMSPEC")) settings.comspec = comspec;
  return settings;
}

void DosInterpreter::run(std::string_view command, AnsiDriver& out, const ShowOutput& show) {
  if (settings_.comspec.empty()) {
    run_builtin_command(command, out);
  } else if (settings_.external != nullptr) {
    settings_.external->run(settings_.comspec, command, out, show);
  } else {
    throw DosError(kIllegalFunctionCall, "start interpreter");
  }
}

}  // namespace console::dos
