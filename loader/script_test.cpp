// The script as the intro plays it: every output string, wait and key test in order,
// recorded through a fake machine.
#include "script.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "art.h"
#include "player.h"

namespace loader {
namespace {

// Records what the script does, as one line per step; a key is found at the `key_at`-th
// key test (never when 0).
class Recorder final : public ScriptIo {
 public:
  explicit Recorder(int key_at) : key_at_(key_at) {}
  void write(std::string_view text) override { trace.push_back("write " + std::string(text)); }
  void wait(int ms) override { trace.push_back("wait " + std::to_string(ms)); }
  bool key_waiting() override {
    trace.push_back("test");
    return ++tests_ == key_at_;
  }
  std::vector<std::string> trace;

 private:
  int key_at_;
  int tests_ = 0;
};

// Tests in a cycle: five for each caption.
constexpr int kTestsPerCycle = 30;

const std::string kRule(79, '\xC4');

TEST(Script, IntroWritesLogosWaitsOneSecondAndTestsNoKey) {
  Recorder rec(1);
  ASSERT_EQ(play(intro_script(), rec), kExitStatus);

  std::vector<std::string> expected = {"write \x1B[40m\x1B[2J\x1B[40m\n", "write \n\n\n\n\n\n"};
  for (std::string_view line : small_logo_lines())
    expected.push_back("write " + std::string(line) + "\n");
  expected.insert(expected.end(), {"write \n", "write \x1B[34CPresents . . .\n",
                                   "write \x1B[0m\x1B[255D\n", "wait 1000"});
  for (std::string_view line : large_logo_lines())
    expected.push_back("write " + std::string(line) + "\n");
  expected.insert(
      expected.end(),
      {"write \x1B[0;1;30m" + kRule + "\n", "write \n", "write " + kRule + "\x1B[0m",
       // the first test of the cycle finds the key
       "write \x1B[24;30H\x1B[0;1;30m" + std::string(kCaptions[0].text) + "\n", "test"});
  EXPECT_EQ(rec.trace, expected);
}

// Expands a caption's pattern: a digit writes that fade state, "w" waits the last written
// state's time, "t" is a key test.
std::vector<std::string> expand(std::string_view at, std::string_view text,
                                std::string_view pattern, int black_ms) {
  const std::string_view colors[] = {"\x1B[0;1;30m", "\x1B[0m",      "\x1B[0;1m",
                                     "\x1B[0m",      "\x1B[0;1;30m", "\x1B[0;30m"};
  const int waits[] = {175, 175, 500, 175, 175, black_ms};
  std::vector<std::string> out;
  int state = 0;
  for (char c : pattern) {
    if (c == 't') {
      out.push_back("test");
    } else if (c == 'w') {
      out.push_back("wait " + std::to_string(waits[state - 1]));
    } else {
      state = c - '0';
      out.push_back("write " + std::string(at) + std::string(colors[state - 1]) +
                    std::string(text) + "\n");
    }
  }
  return out;
}

TEST(Script, FirstCycleWritesWaitsAndTestsInOrder) {
  // Key found at the first test of the second cycle.
  Recorder rec(kTestsPerCycle + 1);
  const Script script = intro_script();
  ASSERT_EQ(play(script, rec), kExitStatus);

  // Captions 1, 3-6 test right after states 1-5 are written; caption 2 after state 1 is
  // written and after the waits of states 1-4.
  constexpr std::string_view kAfterWrites = "1tw2tw3tw4tw5tw6w";
  constexpr std::string_view kAfterWaits = "1twt2wt3wt4wt5w6w";
  std::vector<std::string> expected;
  const auto add = [&](std::vector<std::string> part) {
    expected.insert(expected.end(), part.begin(), part.end());
  };
  add(expand("\x1B[24;30H", kCaptions[0].text, kAfterWrites, 275));
  add(expand("\x1B[24;33H", "Proudly Presents", kAfterWaits, 275));
  add(expand("\x1B[24;21H", kCaptions[2].text, kAfterWrites, 275));
  add(expand("\x1B[24;19H", kCaptions[3].text, kAfterWrites, 275));
  add(expand("\x1B[24;18H", kCaptions[4].text, kAfterWrites, 275));
  add(expand("\x1B[24;21H", "Greets To All, And To All A Good Night!", kAfterWrites, 350));
  add(expand("\x1B[24;30H", kCaptions[0].text, "1t", 0));  // the next cycle begins

  const std::vector<std::string> cycle(
      rec.trace.end() - static_cast<std::ptrdiff_t>(expected.size()), rec.trace.end());
  EXPECT_EQ(cycle, expected);
  EXPECT_EQ(rec.trace.size() - expected.size(), script.intro.size());
}

TEST(Script, CycleLasts8925Milliseconds) {
  const Script script = intro_script();
  const int total = std::accumulate(script.cycle.begin(), script.cycle.end(), 0,
                                    [](int sum, const Step& s) { return sum + s.ms; });
  EXPECT_EQ(total, 8925);
}

TEST(Player, StopsAtTheTestThatFindsAKey) {
  for (int key_at : {1, 7, kTestsPerCycle, 5 * kTestsPerCycle + 3}) {
    SCOPED_TRACE("key at test " + std::to_string(key_at));
    Recorder rec(key_at);
    EXPECT_EQ(play(intro_script(), rec), kExitStatus);
    EXPECT_EQ(rec.trace.back(), "test");
    EXPECT_EQ(std::count(rec.trace.begin(), rec.trace.end(), "test"), key_at);
  }
}

}  // namespace
}  // namespace loader
