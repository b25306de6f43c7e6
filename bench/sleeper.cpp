// `bench_sleeper`: loader's caption cycle as a floor for its timing: a byte at each of its
// states, each after its wait, slept with clock_nanosleep to the absolute deadline, until
// killed. The bench reads it beside loader in the same seconds.
#include <time.h>
#include <unistd.h>

#include <vector>

#include "loader/script.h"

int main() {
  std::vector<int> waits;
  for (const loader::Step& step : loader::intro_script().cycle) {
    if (step.op == loader::Op::wait) waits.push_back(step.ms);
  }
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  for (;;) {
    for (const int ms : waits) {
      if (write(1, "x", 1) != 1) return 1;
      deadline.tv_nsec += static_cast<long>(ms) * 1'000'000;
      deadline.tv_sec += deadline.tv_nsec / 1'000'000'000;
      deadline.tv_nsec %= 1'000'000'000;
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
      }
    }
  }
}
