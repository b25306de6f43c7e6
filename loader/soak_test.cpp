// Soak: whole runs of the intro with random keys arriving at random times (or none) for a
// bounded time. No run may crash or hang: a key ends it at the next key test, which never
// lies more than 525 ms ahead once the cycle runs (caption 6's last dark grey state, its
// black state and caption 1's first), leaving the key unread; without a key the cycle runs
// until the host's time limit (status 66).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "core/scripted_host.h"
#include "dos/run.h"
#include "loader.h"
#include "tests/random_keys.h"

namespace loader {
namespace {

using Clock = std::chrono::steady_clock;
using console::Millis;

// Start values 1 to kSeeds: the same runs on every machine, fast or slow.
constexpr std::uint32_t kSeeds = 10000;
constexpr Millis kFirstTest{1000};  // the small logo's second is blind to keys
constexpr Millis kLongestGap{525};
constexpr Millis kTimeLimit{40000};

TEST(LoaderSoak, RandomKeysAtRandomTimesEndTheRunAtTheNextKeyTest) {
  const std::string rule(79, '\xC4');
  int runs = 0, ended_by_key = 0;
  const auto start = Clock::now();
  for (std::uint32_t value = 1; value <= kSeeds && !HasFailure(); ++value) {
    random_keys::Source r(value);
    const bool key = r.chance(80);
    const Millis at{r.between(0, 30000)};
    std::string keys;
    for (int n = r.between(1, 3); n > 0; --n) keys += r.any_dos_key();
    SCOPED_TRACE("start value " + std::to_string(value) +
                 (key ? ", keys " + random_keys::printable(keys) + " at " +
                            std::to_string(at.count()) + " ms"
                      : ", no key"));

    console::ScriptedHost host(kTimeLimit);
    if (key) host.type_at(at, keys);
    const int status = console::dos::run_program(host, {}, &run);
    ++runs;
    if (key) {
      ++ended_by_key;
      ASSERT_EQ(status, 255);
      EXPECT_TRUE(host.keys_left()) << "the key was read";
      EXPECT_GE(host.now(), at);
      EXPECT_LE(host.now(), std::max(at, kFirstTest) + kLongestGap);
    } else {
      ASSERT_EQ(status, console::kInputEndedStatus);
      EXPECT_GE(host.now(), kTimeLimit - kLongestGap);
    }
    const console::Screen& page = host.last_page();
    EXPECT_EQ(page.row_text(23, 1, 79), rule);
    EXPECT_EQ(page.row_text(25, 1, 79), rule);
  }
  std::printf("%d runs in %.1f s, %d ended by a key\n", runs,
              std::chrono::duration<double>(Clock::now() - start).count(), ended_by_key);
  EXPECT_GT(ended_by_key, 0);
}

}  // namespace
}  // namespace loader
