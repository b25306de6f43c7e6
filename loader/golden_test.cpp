// The intro's key screens against golden pages in testdata/: each row of the table runs the
// intro on a virtual clock that ends the run at the row's time, and the page shown then is
// compared with the row's file.
#include "tests/golden.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/scripted_host.h"
#include "dos/run.h"
#include "loader.h"

namespace loader {
namespace {

struct KeyScreen {
  std::string_view name;  // testdata/<name>.txt
  int at_ms;              // well inside the state shown, never on its edge
};

// The large logo comes after a second; each caption's cycle of fade states takes 1475 ms
// and shows it in white from 350 ms to 850 ms.
constexpr KeyScreen kKeyScreens[] = {
    {"small_logo", 500},       {"caption_1_dark_grey", 1100}, {"caption_1_white", 1600},
    {"caption_3_white", 4550}, {"caption_6_white", 8975},
};

TEST(GoldenScreens, KeyScreensMatchTheirGoldenPages) {
  for (const KeyScreen& screen : kKeyScreens) {
    SCOPED_TRACE(screen.name);
    console::ScriptedHost host{console::Millis{screen.at_ms}};
    EXPECT_EQ(console::dos::run_program(host, {}, run), console::kInputEndedStatus);
    vrx_testing::expect_golden_page(VRX_TESTDATA_DIR, screen.name, host.last_page());
  }
}

}  // namespace
}  // namespace loader
