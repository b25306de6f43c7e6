// The generator's key screens against golden pages in testdata/: each row of the table runs
// the program in a directory of its own with the keys of every row up to its own typed
// ahead, and the page it waits on when they run out is compared with the row's file.
#include "tests/golden.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/scripted_host.h"
#include "dos/run.h"
#include "generator/flow.h"
#include "tests/scratch_dir.h"

namespace generator {
namespace {

using namespace std::string_view_literals;

// Ctrl+F10 finishes a questionnaire page.
constexpr vrx_testing::TypedScreen kKeyScreens[] = {
    {"logo", ""sv},
    {"information", "\r"sv},
    {"menu", "\r"sv},
    {"general_page", "3\rZed\r\r12-05-75\r"sv},
    {"interest_page", "\0\x67yes\r"sv},
    {"closing", "\0\x67"sv},
};

TEST(GoldenScreens, KeyScreensMatchTheirGoldenPages) {
  std::string typed;
  for (const vrx_testing::TypedScreen& screen : kKeyScreens) {
    SCOPED_TRACE(screen.name);
    typed += screen.keys;
    const vrx_testing::ScratchDir dir("vrxapp", vrx_testing::ScratchDir::Enter::yes);
    console::ScriptedHost host;
    host.type(typed);
    EXPECT_EQ(console::dos::run_program(host, {}, generator::run), console::kInputEndedStatus);
    vrx_testing::expect_golden_page(VRX_TESTDATA_DIR, screen.name, host.last_page());
  }
}

}  // namespace
}  // namespace generator
