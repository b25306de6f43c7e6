// The web edition's entry: the page calls vrx_run with the number of the program to run, in
// the directory it has made current, and gets the exit status when the run has ended.
#include <emscripten.h>

#include "dos/run.h"
#include "generator/flow.h"
#include "loader/loader.h"
#include "package/package.h"
#include "web/web_host.h"

extern "C" EMSCRIPTEN_KEEPALIVE int vrx_run(int program) {
  // In the page's order: vrxapp, brivolox, loader.
  constexpr console::dos::Entry kEntries[] = {generator::run, package::run, loader::run};
  if (program < 0 || program >= 3) return 1;
  try {
    web::WebHost host;
    // No COMSPEC in a browser: the built-in interpreter runs every command.
    return console::dos::run_program(host, console::dos::Settings{}, kEntries[program]);
  } catch (...) {
    // What the terminal edition dies of (abort, SIGABRT): the page still shows an end.
    return 128 + 6;
  }
}
