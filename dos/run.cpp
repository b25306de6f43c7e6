#include "run.h"

namespace console::dos {

int run_program(Host& host, const Settings& settings, Entry entry) {
  DosInterpreter interpreter(settings);
  Console con(host, &interpreter);
  int status = 1;
  try {
    status = entry(con);
  } catch (const RunEnded& ended) {
    status = ended.status();
  } catch (const DosError&) {
    status = 1;  // a failure the program did not handle
  }
  try {
    con.present();
  } catch (const RunEnded&) {
    // The host is gone (a hangup, say); the status stands.
  }
  return status;
}

}  // namespace console::dos
