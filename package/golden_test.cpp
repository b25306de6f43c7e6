// The package's key screens against golden pages in testdata/: each row of the table runs
// the program with the keys of every row up to its own typed ahead, and the page it waits
// on when they run out is compared with the row's file.
#include "tests/golden.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "package/test_support.h"

namespace package {
namespace {

using namespace std::string_view_literals;

constexpr vrx_testing::TypedScreen kKeyScreens[] = {
    {"welcome", ""sv},
    {"handle", "y"sv},
    {"location", "Owl\rAnn Example\r555-0100\revenings\rn"sv},
    {"board", "\r\r\r"sv},
    {"mailer", "\r\r\r"sv},
    {"mailer_hours", "\0\x50\0\x50\r"sv},
    {"flags", "y"sv},
    {"user_references", "\r\0\x50\rq"sv},
    {"board_references", "\r\r\r"sv},
    {"ending", "\r\r\r"sv},
};

class GoldenScreens : public testing::InTempDir {};

TEST_F(GoldenScreens, KeyScreensMatchTheirGoldenPages) {
  std::string typed;
  for (const vrx_testing::TypedScreen& screen : kKeyScreens) {
    SCOPED_TRACE(screen.name);
    typed += screen.keys;
    console::ScriptedHost host;
    EXPECT_EQ(testing::run_with_keys(host, typed), console::kInputEndedStatus);
    vrx_testing::expect_golden_page(VRX_TESTDATA_DIR, screen.name, host.last_page());
  }
}

}  // namespace
}  // namespace package
