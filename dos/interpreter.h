// The DOS command interpreter as COMSPEC chooses it: the built-in one when COMSPEC is unset
// or empty, else the program it names, started through an external interpreter (a host's
// process starter; none where processes cannot be started, as in a browser).
#pragma once

#include <string>
#include <string_view>

#include "core/command.h"

namespace console::dos {

// Starts `program` with the two arguments "/C" and the command, feeds what it writes to
// `out` as it arrives and returns when it has ended. Throws DosError when it cannot start;
// may throw RunEnded when the host ends the run during the wait, leaving no process behind.
class ExternalInterpreter {
 public:
  virtual ~ExternalInterpreter() = default;
  // `show` puts what was written so far on screen (CommandInterpreter::run).
  virtual void run(const std::string& program, std::string_view command, AnsiDriver& out,
                   const ShowOutput& show) = 0;
};

struct Settings {
  // Empty: the built-in interpreter; anything else is the program started with "/C" and
  // the command, through `external`.
  std::string comspec;
  ExternalInterpreter* external = nullptr;
  static Settings from_environment();  // reads COMSPEC; `external` stays unset
};

class DosInterpreter : public CommandInterpreter {
 public:
  explicit DosInterpreter(Settings settings) : settings_(std::move(settings)) {}
  // A COMSPEC with no external interpreter to start it is "Illegal function call".
  void run(std::string_view command, AnsiDriver& out, const ShowOutput& show) override;

 private:
  Settings settings_;
};

}  // namespace console::dos
