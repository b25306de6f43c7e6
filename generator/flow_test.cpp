// Whole runs of the generator with scripted keys, each in a directory of its own, with the
// built-in command interpreter.
#include "generator/flow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

#include "core/scripted_host.h"
#include "dos/run.h"
#include "generator/record.h"
#include "posix/spawn_interpreter.h"
#include "tests/scratch_dir.h"
#include "tests/without_root.h"

namespace generator {
namespace {

using namespace std::string_literals;
namespace keys = console::keys;

const std::string kFinish(keys::ctrl_f10);
const std::string kPrompt = "\xFE Press Return \xFE";
const std::string kMenuQuestion = "Choose You Interest: [Q/Quit]? ";

// A label of the record: the name between two bars, then one space.
std::string label(std::string_view name) { return "\xB3" + std::string(name) + "\xB3 "; }

bool row_starts_with(const console::Screen& page, int row, std::string_view text) {
  return page.row_text(row).rfind(text, 0) == 0;
}

bool page_has(const console::Screen& page, std::string_view text) {
  for (int row = 1; row <= console::kRows; ++row) {
    if (page.row_text(row).find(text) != std::string::npos) return true;
  }
  return false;
}

bool blank(const console::Screen& page) {
  for (int row = 1; row <= console::kRows; ++row) {
    if (page.row_text(row) != std::string(80, ' ')) return false;
  }
  return true;
}

class GeneratorRun : public ::testing::Test {
 protected:
  // One whole run on a fresh host; its frames stay in `host` until the next run. Each step
  // of keys arrives a moment after the one before, so each is taken at a wait of its own
  // (and the page is presented there); the first two pass the opening screens' prompts.
  int run(const std::vector<std::string>& steps, console::dos::Settings settings = {}) {
    host = std::make_unique<console::ScriptedHost>();
    for (std::size_t i = 0; i < steps.size(); ++i) {
      host->type_at(console::Millis(static_cast<int>(i) + 1), steps[i]);
    }
    return console::dos::run_program(*host, settings, generator::run);
  }

  // The frames presented so far that satisfy `pred`.
  template <typename Pred>
  std::vector<const console::Screen*> frames_where(Pred pred) const {
    std::vector<const console::Screen*> found;
    for (const console::Frame& f : host->frames()) {
      if (pred(f.page)) found.push_back(&f.page);
    }
    return found;
  }

  static bool exists(const char* name) { return std::filesystem::exists(name); }
  static std::string read(std::string_view name) {
    std::ifstream in{std::string(name), std::ios::binary};
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static std::vector<std::string> lines(const std::string& file) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < file.size();) {
      const std::size_t end = file.find("\r\n", at);
      if (end == std::string::npos) break;
      out.push_back(file.substr(at, end - at));
      at = end + 2;
    }
    return out;
  }
  static void expect_no_screen_files() {
    for (const char* name : {"vrxlogo.ans", "vrx2.ans", "vrx3.ans"}) {
      EXPECT_FALSE(exists(name)) << name;
    }
  }

  std::unique_ptr<console::ScriptedHost> host;

 private:
  vrx_testing::ScratchDir scratch_{"flow_test", vrx_testing::ScratchDir::Enter::yes};
};

TEST_F(GeneratorRun, ShowsTheOpeningScreensWithTheirPrompts) {
  EXPECT_EQ(run({"\r", "\r", "q\r"}), 0);
  const auto prompts = frames_where(
      [](const console::Screen& p) { return p.row_text(24).find(kPrompt) != std::string::npos; });
  const auto menus =
      frames_where([](const console::Screen& p) { return row_starts_with(p, 12, kMenuQuestion); });
  ASSERT_GE(prompts.size(), 2u);
  ASSERT_FALSE(menus.empty());
  // The closing lines are cleared with the screen by the last command, in the same breath:
  // the last frame is the cleared page, and none shows them.
  EXPECT_TRUE(frames_where([](const console::Screen& p) {
                return page_has(p, "Thanks For Supporting VRX!");
              }).empty());
  EXPECT_EQ(host->last_page().row_text(1), std::string(80, ' '));
  // At the logo's prompt: the logo above, the prompt alone on row 24, shaded piece by piece.
  const console::Screen& logo = *prompts[0];
  EXPECT_EQ(logo.row_text(21), std::string(79, '\xC4') + " ");
  EXPECT_EQ(logo.row_text(22)[0], '\xFA');
  EXPECT_EQ(logo.row_text(24), std::string(31, ' ') + kPrompt + std::string(33, ' '));
  const int shades[16] = {14, 14, 14, 12, 4, 8, 8, 8, 8, 8, 8, 4, 12, 14, 14, 14};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(logo.at(32 + i, 24).attr, console::attribute(shades[i], 0)) << "cell " << i;
  }
  EXPECT_EQ(logo.cursor().column, 48);
  EXPECT_EQ(logo.cursor().row, 24);
  EXPECT_TRUE(logo.cursor().visible);
  EXPECT_EQ(logo.colors(), console::attribute(0, 0));
  // At the information screen's prompt.
  const console::Screen& info = *prompts[1];
  EXPECT_TRUE(row_starts_with(info, 13, "   Please upload this to Zandervale"));
  EXPECT_TRUE(row_starts_with(info, 24, std::string(31, ' ') + kPrompt));
  // Then the menu in 3 on 0 cleared cells, its question on row 12.
  const console::Screen& menu = *menus[0];
  EXPECT_EQ(menu.row_text(2, 1, 34), "\xF9 VRX Application Generator 1.1 \xF9 ");
  EXPECT_EQ(menu.at(2, 2).attr, console::attribute(1, 7));
  EXPECT_EQ(menu.row_text(6, 1, 16), "\xB3 1. ANSi Artist");
  EXPECT_EQ(menu.at(1, 6).attr, console::attribute(12, 0));
  EXPECT_EQ(menu.at(1, 5).attr, console::attribute(14, 0));
  EXPECT_EQ(menu.row_text(9, 1, 17), "\xB3 4. Distrobution");
  EXPECT_TRUE(row_starts_with(menu, 12, kMenuQuestion));
  EXPECT_EQ(menu.at(80, 20).attr, console::attribute(3, 0));
}

TEST_F(GeneratorRun, BothPagesFinishedWithoutTypingWriteTheEmptyRecord) {
  EXPECT_EQ(run({"\r", "\r", "1\r", kFinish, kFinish, "\r"}), 0);
  const std::string record = read("vrxansi.app");
  EXPECT_EQ(record.size(), 686u);
  EXPECT_EQ(record, application_record(Interest::ansi_artist, std::vector<std::string>(10),
                                       std::vector<std::string>(8)));
  expect_no_screen_files();
  EXPECT_FALSE(exists("vrxansi.app.new"));
  // The closing screen was shown with its prompt, and the run ended on a cleared screen.
  EXPECT_EQ(frames_where([](const console::Screen& p) {
              return page_has(p, "Screen Property of VRX 1993") &&
                     row_starts_with(p, 24, std::string(31, ' ') + kPrompt);
            }).size(),
            1u);
  EXPECT_TRUE(blank(host->last_page()));
}

TEST_F(GeneratorRun, EscLeavesAPageWithPaddedAnswers) {
  struct Case {
    const char* name;
    std::string general, interest;
    std::size_t general_line, interest_line;
  };
  const Case cases[] = {
      {"esc on the general page", "\x1B", kFinish, 18 + 45, 24},
      {"esc on the interest page", kFinish, "\x1B", 18, 24 + 47},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run({"\r", "\r", "1\r", c.general, c.interest, "\r"}), 0);
    const std::vector<std::string> file = lines(read("vrxansi.app"));
    ASSERT_EQ(file.size(), 20u);
    for (int n = 2; n <= 10; ++n) EXPECT_EQ(file[n - 1].size(), c.general_line) << n;
    for (int n = 13; n <= 19; ++n) EXPECT_EQ(file[n - 1].size(), c.interest_line) << n;
    // The interest page was shown below the general page either way.
    EXPECT_FALSE(frames_where([](const console::Screen& p) {
                   return row_starts_with(p, 2, " \xF9") &&
                          row_starts_with(p, 20, " \xF0 Best Boards You Are On      1:");
                 }).empty());
  }
}

TEST_F(GeneratorRun, EachInterestAsksItsQuestionsAndWritesItsFile) {
  struct Case {
    std::string key;
    const char* file;
    std::string question1, question2;  // rows 16 and 17 of the screen
    std::string label1, label2;        // lines 13 and 14 of the record
  };
  const Case cases[] = {
      {"1", "vrxansi.app", " \xF0 # Of Ansis You Do Per Week   :",
       " \xF0 Years Drawing Ansi           :", label("# of ansi's per week "),
       label("Years Drawing Ansi   ")},
      {"2", "vrxprog.app", " \xF0 What Languages Do You Use?   :",
       " \xF0 How Long You Have Been Coding:", label("Languages Used       "),
       label("Years Coding         ")},
      {"3", "vrxcour.app", " \xF0 Are You Able to call LD?     :",
       " \xF0 Allowed Monthly Phone Bill   :", label("Able to call LD      "),
       label("Phone Bill MAX.      ")},
      {"4", "vrxdist.app", " \xF0 BBS Name                     :",
       " \xF0 BBS Phone Number             :", label("BBS Name             "),
       label("BBS Phone Number     ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Letters in the birthdate and in question 2 of the interest page are refused.
    const std::string general = "Zed\r\r12-o5.75\r" + kFinish;
    const std::string interest = "abc\r3.5x" + kFinish;
    EXPECT_EQ(run({"\r", "\r", c.key + "\r", general, interest, "\r"}), 0);
    EXPECT_EQ(host->beeps(), 2u);
    const std::vector<std::string> file = lines(read(c.file));
    ASSERT_EQ(file.size(), 20u);
    EXPECT_EQ(file[1], label("Alias          ") + "Zed");
    EXPECT_EQ(file[3], label("Age            ") + "12-5.75");
    EXPECT_EQ(file[12], c.label1 + "abc");
    EXPECT_EQ(file[13], c.label2 + "3.5");
    EXPECT_FALSE(frames_where([&c](const console::Screen& p) {
                   return p.row_text(16, 1, 33) == c.question1 &&
                          p.row_text(17, 1, 33) == c.question2 &&
                          p.row_text(10, 1, 33) == " \xF0 Your Computer Spec's         :";
                 }).empty());
    EXPECT_TRUE(std::filesystem::remove(c.file));
  }
}

TEST_F(GeneratorRun, QuitAtTheMenuRemovesTheScreenFiles) {
  for (const char* quit : {"q", "Q"}) {
    SCOPED_TRACE(quit);
    EXPECT_EQ(run({"\r", "\r", "5\r", quit + "\r"s}), 0);
    expect_no_screen_files();
    EXPECT_TRUE(frames_where([](const console::Screen& p) {
                  return page_has(p, "Application Generator 12/93");
                }).empty());
    for (Interest i :
         {Interest::ansi_artist, Interest::programmer, Interest::courier, Interest::distribution}) {
      EXPECT_FALSE(exists(std::string(record_file_name(i)).c_str()));
    }
    EXPECT_TRUE(blank(host->last_page()));
  }
}

TEST_F(GeneratorRun, LeavingPrintsTheTwoClosingLines) {
  // An interpreter that does nothing keeps the lines that "CLS" would clear.
  if (!std::filesystem::exists("/bin/true")) GTEST_SKIP() << "no /bin/true";
  console::ScriptedHost quiet;
  console::posix::SpawnInterpreter spawn;
  console::dos::DosInterpreter interpreter({.comspec = "/bin/true", .external = &spawn});
  console::Console con(quiet, &interpreter);
  con.screen().set_wrap(console::Wrap::deferred);
  EXPECT_EQ(leave_generator(con), 0);
  EXPECT_TRUE(row_starts_with(con.screen(), 1, "Returning You To DOS...  "));
  EXPECT_TRUE(row_starts_with(con.screen(), 2, "Thanks For Supporting VRX!  "));
  EXPECT_EQ(con.screen().at(1, 2).attr, console::attribute(3, 0));
  EXPECT_EQ(con.screen().cursor().row, 3);
}

TEST_F(GeneratorRun, MenuAnswers) {
  struct Case {
    std::string answer;
    std::optional<std::string> question1;  // the interest page's first question, or none
  };
  const Case cases[] = {
      {"2", " \xF0 What Languages Do You Use?   :"},
      {" 2", " \xF0 What Languages Do You Use?   :"},
      {"2 ", " \xF0 What Languages Do You Use?   :"},
      {"\"3\"", " \xF0 Are You Able to call LD?     :"},
      {"02", std::nullopt},
      {"2.", std::nullopt},
      {"two", std::nullopt},
      {"12", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("answer [" + c.answer + "]");
    // The script ends on the interest page, or at the menu drawn again.
    EXPECT_EQ(run({"\r", "\r", c.answer + "\r", kFinish}), console::kInputEndedStatus);
    const console::Screen& last = host->last_page();
    if (c.question1) {
      EXPECT_EQ(last.row_text(16, 1, 33), *c.question1);
    } else {
      EXPECT_EQ(last.row_text(12), kMenuQuestion + std::string(80 - kMenuQuestion.size(), ' '));
      EXPECT_EQ(last.row_text(13), std::string(80, ' '));
    }
  }
}

TEST_F(GeneratorRun, ACommaIsRefusedByTheAnswerLine) {
  EXPECT_EQ(run({"\r", "\r", "1,2\r", "q\r"}), 0);
  const auto menus = frames_where([](const console::Screen& p) {
    return row_starts_with(p, 12, kMenuQuestion) && page_has(p, "1. ANSi Artist");
  });
  const auto redos = frames_where([](const console::Screen& p) {
    return row_starts_with(p, 12, kMenuQuestion) && row_starts_with(p, 13, "Redo from start  ");
  });
  ASSERT_FALSE(menus.empty());
  ASSERT_FALSE(redos.empty());
  const console::Screen& redo = *redos[0];
  EXPECT_EQ(redo.row_text(12, 1, 34), kMenuQuestion + "1,2");
  EXPECT_EQ(redo.row_text(14), "? " + std::string(78, ' '));
  for (int row = 1; row <= 11; ++row) EXPECT_EQ(redo.row_text(row), menus[0]->row_text(row));
}

// A script host whose run ends with `status` once its keys are spent, as a hangup (129), an
// end of input (66) or an interrupt (130) ends a real one.
class EndingHost : public console::ScriptedHost {
 public:
  explicit EndingHost(int status) : status_(status) {}
  void wait_for_key(console::Keyboard& keys) override {
    if (!keys_left()) throw console::RunEnded(status_, "ended");
    ScriptedHost::wait_for_key(keys);
  }

 private:
  int status_;
};

TEST_F(GeneratorRun, AHangupAtTheClosingPromptKeepsTheRecord) {
  const std::vector<std::string> both_pages = {"\r", "\r", "1\r", "Zed\r" + kFinish,
                                               "3\r" + kFinish};
  ASSERT_EQ(run([&] {
              auto all = both_pages;
              all.push_back("\r");
              return all;
            }()),
            0);
  const std::string whole = read("vrxansi.app");
  ASSERT_FALSE(whole.empty());
  struct Case {
    int status;
    std::size_t steps;  // of both_pages typed before the run ends
    bool kept;
  } const cases[] = {
      {console::kHangupStatus, 5, true},
      {console::kInputEndedStatus, 5, true},
      {130, 5, false},                     // an interrupt leaves without one
      {console::kHangupStatus, 4, false},  // the interest page still open
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " after " + std::to_string(c.steps));
    std::filesystem::remove("vrxansi.app");
    EndingHost ending(c.status);
    for (std::size_t i = 0; i < c.steps; ++i) {
      ending.type_at(console::Millis(static_cast<int>(i) + 1), both_pages[i]);
    }
    EXPECT_EQ(console::dos::run_program(ending, {}, generator::run), c.status);
    EXPECT_EQ(exists("vrxansi.app"), c.kept);
    if (c.kept) {
      EXPECT_EQ(read("vrxansi.app"), whole);
    }
  }
}

TEST_F(GeneratorRun, AnExtendedKeyAtTheLastPromptLeavesNothingForTheMenu) {
  EXPECT_EQ(run({"\r", std::string(keys::up), "q\r"}), 0);
  expect_no_screen_files();
}

TEST_F(GeneratorRun, AnExtendedKeyAtTheLogoPromptAlsoPassesTheNextPrompt) {
  // The prompt reads one byte; the scan code left waiting answers the information
  // screen's prompt at once.
  EXPECT_EQ(run({std::string(keys::down), "q\r"}), 0);
  expect_no_screen_files();
}

// A run cut off at any of its waits (here: the input ends) takes the screen files away as a
// normal end does, also when the interpreter did not delete them; one stopped by an error
// report leaves them, even when the report's key never comes.
TEST_F(GeneratorRun, ScreenFilesGoAtEveryWayOutButAnErrorReport) {
  const std::vector<std::string> cut_offs[] = {{},
                                               {"\r"},
                                               {"\r", "\r"},
                                               {"\r", "\r", "1\r"},
                                               {"\r", "\r", "1\r", kFinish},
                                               {"\r", "\r", "1\r", kFinish, kFinish}};
  for (const auto& steps : cut_offs) {
    SCOPED_TRACE(std::to_string(steps.size()) + " steps");
    EXPECT_EQ(run(steps), console::kInputEndedStatus);
    expect_no_screen_files();
  }
  if (std::filesystem::exists("/bin/true")) {
    console::posix::SpawnInterpreter spawn;
    EXPECT_EQ(run({"\r", "\r", "q\r"}, {.comspec = "/bin/true", .external = &spawn}), 0);
    expect_no_screen_files();
  }
  std::filesystem::remove("vrxansi.app");  // the input's end at the closing prompt wrote it
  ASSERT_EQ(mkfifo("vrxansi.app", 0644), 0);
  EXPECT_EQ(run({"\r", "\r", "1\r", kFinish, kFinish, "\r"}), console::kInputEndedStatus);
  EXPECT_TRUE(page_has(host->last_page(), "Hit any key to return to system"));
  for (const char* name : {"vrxlogo.ans", "vrx2.ans", "vrx3.ans"}) EXPECT_TRUE(exists(name));
}

TEST_F(GeneratorRun, FailuresAreReportedAndEndWithStatus1) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    console::dos::Settings settings;
    std::vector<std::string> steps;
    const char* message;
    std::vector<const char*> left;  // screen files left on disk
  };
  const Case cases[] = {
      {"a directory where the logo's file goes",
       [] { std::filesystem::create_directory("vrxlogo.ans"); },
       {},
       {"\r"},
       "Path/File access error",
       {"vrxlogo.ans"}},
      {"an interpreter that cannot start",
       [] {},
       {.comspec = "/nonexistent/command.com"},
       {"\r"},
       "Illegal function call",
       {"vrxlogo.ans"}},
      {"a FIFO with no reader where the record goes",
       [] { ASSERT_EQ(mkfifo("vrxansi.app", 0644), 0); },
       {},
       {"\r", "\r", "1\r", kFinish, kFinish, "\r", "\r"},
       "Path/File access error",
       {"vrxlogo.ans", "vrx2.ans", "vrx3.ans"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      std::filesystem::remove_all(entry.path());
    }
    c.fault();
    EXPECT_EQ(run(c.steps, c.settings), 1);
    const console::Screen& last = host->last_page();
    EXPECT_TRUE(page_has(last, c.message));
    EXPECT_TRUE(page_has(last, "Hit any key to return to system"));
    EXPECT_FALSE(page_has(last, "Thanks For Supporting VRX!"));
    EXPECT_FALSE(host->keys_left());
    for (const char* name : {"vrxlogo.ans", "vrx2.ans", "vrx3.ans"}) {
      const bool left = std::find_if(c.left.begin(), c.left.end(), [name](const char* n) {
                          return std::string_view(n) == name;
                        }) != c.left.end();
      EXPECT_EQ(exists(name), left) << name;
    }
    EXPECT_FALSE(std::filesystem::is_regular_file("vrxansi.app"));
  }
}

// Root may write anything: as root the run is made as another user.
TEST_F(GeneratorRun, AReadOnlyDirectoryIsReported) {
  if (geteuid() == 0 && vrx_testing::unprivileged_user() == nullptr) {
    GTEST_SKIP() << "root, and no user nobody to run the case as";
  }
  chmod(".", 0555);
  const std::string result = vrx_testing::in_child_without_root([&] {
    const int status = run({"\r"});
    const console::Screen& last = host->last_page();
    return std::to_string(status) +
           (page_has(last, "Path/File access error in create vrxlogo.ans") ? ", the fault" : "") +
           (page_has(last, "Hit any key to return to system") ? ", the report" : "");
  });
  EXPECT_EQ(result, "1, the fault, the report");
  chmod(".", 0755);
  expect_no_screen_files();
}

}  // namespace
}  // namespace generator
