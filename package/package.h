// The network application package: a one-pass questionnaire in dialog boxes over a stored
// background screen, leaving the answers in "BRIVOLOX.TXT" in the current directory.
#pragma once

#include "core/console.h"

namespace package {

// The whole run on `con`. The exit status is 1 on every path: returned at the end, or carried
// by console::RunEnded to the runner where the run ends early.
int run(console::Console& con);

}  // namespace package
