// The network application package: a one-pass questionnaire in dialog boxes over a stored
// background screen, leaving the answers in "BRIVOLOX.TXT" in the current directory.
#pragma once

#include "console/console.h"

namespace package {

// The whole run on `con`. Returns the exit status, which is 1 on every path.
int run(console::Console& con);

}  // namespace package
