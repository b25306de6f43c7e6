// Where the console's run_command sends a command line: the DOS services provide the
// interpreter (built-in, or the program COMSPEC names), so the console itself starts,
// polls and waits for nothing.
#pragma once

#include <functional>
#include <string_view>

#include "ansi.h"

namespace console {

// Shows the page as a command's output has left it so far: for an interpreter whose output
// comes over time. May throw RunEnded (the output is gone).
using ShowOutput = std::function<void()>;

class CommandInterpreter {
 public:
  virtual ~CommandInterpreter() = default;
  // Runs one command line (its tail already checked against DOS's limit) to its end; what it
  // shows goes through `out`, and `show` puts it on screen while the command runs. Throws
  // DosError when no interpreter can start; may throw RunEnded when the host ends the run
  // during the wait.
  virtual void run(std::string_view command, AnsiDriver& out, const ShowOutput& show) = 0;
};

}  // namespace console
