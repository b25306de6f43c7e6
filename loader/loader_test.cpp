// The whole intro on the scripted host: what is on the page at each present and when, how
// a key ends it, and that the cycle keeps time.
#include "loader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "art.h"
#include "core/scripted_host.h"
#include "dos/run.h"
#include "script.h"

namespace loader {
namespace {

using console::attribute;
using console::Millis;

// The caption that shows on row 24 of `page` (its text at its column, not black on black)
// and its attribute; nothing while the row shows no caption.
struct Shown {
  int caption;  // 1-6
  std::uint8_t attr;
  friend bool operator==(const Shown&, const Shown&) = default;
};

std::optional<Shown> shown(const console::Screen& page) {
  for (std::size_t i = 0; i < kCaptions.size(); ++i) {
    const std::string_view text = kCaptions[i].text;
    const int column = caption_column(text.size());
    const std::uint8_t attr = page.at(column, kCaptionRow).attr;
    if (page.row_text(kCaptionRow, column, column + static_cast<int>(text.size()) - 1) == text &&
        attr != attribute(0, 0)) {
      return Shown{static_cast<int>(i) + 1, attr};
    }
  }
  return std::nullopt;
}

// Attributes of the fade states, in order.
constexpr std::uint8_t kFadeAttrs[] = {attribute(8, 0), attribute(7, 0), attribute(15, 0),
                                       attribute(7, 0), attribute(8, 0)};
constexpr int kFadeWaits[] = {175, 175, 500, 175, 175, 275};
constexpr Millis kCycle{8925};

TEST(Loader, SmallLogoAndPresentsShowForOneSecondBeforeTheLargeLogo) {
  console::ScriptedHost host(Millis{1200});
  EXPECT_EQ(console::dos::run_program(host, {}, run), console::kInputEndedStatus);
  ASSERT_GE(host.frames().size(), 2u);

  const console::Frame& first = host.frames()[0];
  EXPECT_EQ(first.at, Millis{0});
  const console::Screen& page = first.page;
  EXPECT_EQ(page.row_text(15, 35, 48), "Presents . . .");
  for (int column = 35; column <= 48; ++column) {
    EXPECT_EQ(page.at(column, 15).attr, attribute(15, 0)) << "column " << column;
  }
  // Nothing but the logo (rows 8-13, columns 31-48) and that line.
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      const bool logo = row >= 8 && row <= 13 && column >= 31 && column <= 48;
      const bool presents = row == 15 && column >= 35 && column <= 48;
      if (!logo && !presents) {
        EXPECT_EQ(page.at(column, row).glyph, ' ') << column << "," << row;
      }
    }
  }
  EXPECT_EQ(page.cursor().row, 17);
  EXPECT_EQ(page.cursor().column, 1);

  // After the second: the large logo, the frame rules, and caption 1 in dark grey.
  const console::Frame& second = host.frames()[1];
  EXPECT_EQ(second.at, Millis{1000});
  const std::string rule(79, '\xC4');
  EXPECT_EQ(second.page.row_text(23, 1, 79), rule);
  EXPECT_EQ(second.page.row_text(25, 1, 79), rule);
  EXPECT_EQ(second.page.at(1, 25).attr, attribute(8, 0));
  // Rows 1-22 hold the large logo alone, as it paints on a page of its own.
  console::ScriptedHost plain_host;
  console::Console plain(plain_host);
  for (std::string_view line : large_logo_lines()) plain.write_stdout(std::string(line) + "\n");
  for (int row = 1; row <= 22; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      EXPECT_EQ(second.page.at(column, row), plain.screen().at(column, row))
          << column << "," << row;
    }
  }
  EXPECT_EQ(shown(second.page), (Shown{1, attribute(8, 0)}));
  EXPECT_EQ(second.page.cursor().row, 25);
  EXPECT_EQ(second.page.cursor().column, 1);
}

TEST(Loader, FirstCyclePresentsEveryFadeStateOnTime) {
  console::ScriptedHost host(Millis{1000} + kCycle + Millis{1});
  EXPECT_EQ(console::dos::run_program(host, {}, run), console::kInputEndedStatus);

  struct Expected {
    Millis at;
    std::optional<Shown> shown;
  };
  std::vector<Expected> expected;
  Millis at{1000};
  for (int caption = 1; caption <= 6; ++caption) {
    for (int state = 0; state < 6; ++state) {
      expected.push_back(
          {at, state < 5 ? std::optional<Shown>({caption, kFadeAttrs[state]}) : std::nullopt});
      at += Millis{caption == 6 && state == 5 ? 350 : kFadeWaits[state]};
    }
  }
  expected.push_back({at, Shown{1, attribute(8, 0)}});  // the second cycle starts
  EXPECT_EQ(at, Millis{1000} + kCycle);

  ASSERT_EQ(host.frames().size(), expected.size() + 1);  // after the small logo's frame
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    const console::Frame& frame = host.frames()[i + 1];
    EXPECT_EQ(frame.at, expected[i].at);
    EXPECT_EQ(shown(frame.page), expected[i].shown);
  }
}

// A host whose every present takes 40 ms of its clock, like a slow terminal line.
class SlowHost final : public console::ScriptedHost {
 public:
  using ScriptedHost::ScriptedHost;
  void present(const console::Screen& screen) override {
    ScriptedHost::present(screen);
    sleep_until(now() + Millis{40});
  }
};

TEST(Loader, CycleKeepsTimeOverTenCyclesEvenWhenPresentingIsSlow) {
  SlowHost host(Millis{1000} + 9 * kCycle + Millis{100});
  EXPECT_EQ(console::dos::run_program(host, {}, run), console::kInputEndedStatus);
  // Caption 1 appearing in dark grey after another caption or none starts a cycle.
  std::vector<Millis> starts;
  std::optional<Shown> before;
  for (const console::Frame& frame : host.frames()) {
    const auto now = shown(frame.page);
    if (now == Shown{1, attribute(8, 0)} && (!before || before->caption != 1)) {
      starts.push_back(frame.at);
    }
    before = now;
  }
  ASSERT_EQ(starts.size(), 10u);
  EXPECT_EQ(starts[0], Millis{1000});
  EXPECT_EQ(starts[9] - starts[0], 9 * kCycle);
}

// A key typed at `key_at` and where the run stands when it ends.
struct KeyCase {
  const char* when;
  Millis key_at;
  Millis ends_at;
  Shown last;  // the caption left on row 24, in its state's colours
};

TEST(Loader, KeyEndsTheRunAtTheNextTestLeavingPageAndKey) {
  const KeyCase cases[] = {
      {"during the small logo's second", Millis{500}, Millis{1000}, {1, attribute(8, 0)}},
      {"while caption 1 waits in white", Millis{1500}, Millis{1850}, {1, attribute(7, 0)}},
      {"while caption 2 waits in white", Millis{3000}, Millis{3325}, {2, attribute(15, 0)}},
      {"while caption 2 waits in dark grey", Millis{2500}, Millis{2650}, {2, attribute(8, 0)}},
      {"after caption 2's last test", Millis{3550}, Millis{3950}, {3, attribute(8, 0)}},
      {"during caption 1's black state", Millis{2300}, Millis{2475}, {2, attribute(8, 0)}},
      {"during caption 6's black state", Millis{9700}, Millis{9925}, {1, attribute(8, 0)}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.when);
    console::ScriptedHost host;
    host.type_at(c.key_at, "x");
    console::Console con(host);
    EXPECT_EQ(run(con), 255);
    con.present();
    EXPECT_EQ(host.now(), c.ends_at);
    const console::Screen& page = host.last_page();
    EXPECT_EQ(shown(page), c.last);
    // Nothing is restored: the console keeps the state's colours, the cursor stays where
    // the last line end left it, the large logo and its frame stay.
    EXPECT_EQ(con.ansi().rendition(), c.last.attr);
    EXPECT_EQ(page.cursor().row, 25);
    EXPECT_EQ(page.cursor().column, 1);
    EXPECT_EQ(page.row_text(23, 1, 79), std::string(79, '\xC4'));
    // The key is still there for whatever reads the keyboard next.
    EXPECT_TRUE(host.keys_left());
    EXPECT_TRUE(con.key_waiting());
    EXPECT_EQ(con.read_key(), (console::Key{'x', 0}));
  }
}

TEST(Loader, LongerCaptionLeftUnderAShorterOneStaysInvisible) {
  console::ScriptedHost host;
  host.type_at(Millis{2300}, "x");  // ends on caption 2 written over caption 1
  console::Console con(host);
  ASSERT_EQ(run(con), 255);
  const console::Screen& page = con.screen();
  const int first = caption_column(kCaptions[0].text.size());
  const int last = first + static_cast<int>(kCaptions[0].text.size()) - 1;
  for (int column = first; column <= last; ++column) {
    const bool under_caption_2 = column >= 33 && column <= 48;
    EXPECT_EQ(page.at(column, kCaptionRow).attr,
              under_caption_2 ? attribute(8, 0) : attribute(0, 0))
        << "column " << column;
  }
}

}  // namespace
}  // namespace loader
