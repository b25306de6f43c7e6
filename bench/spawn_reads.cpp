// `bench_spawn PROGRAM`: runs PROGRAM as the external interpreter (with "/C" and a command
// it may ignore), its output painted by the ANSI driver as a program's would be, so that
// `strace -c` can count the read calls the output took.
#include <cstdio>

#include "core/ansi.h"
#include "posix/spawn_interpreter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_spawn PROGRAM\n");
    return 2;
  }
  console::Screen screen;
  console::AnsiDriver driver(screen);
  console::posix::SpawnInterpreter interpreter;
  try {
    interpreter.run(argv[1], "output", driver, [] {});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_spawn: %s\n", e.what());
    return 1;
  }
  return 0;
}
