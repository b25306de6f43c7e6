// The programs served over telnet by systemd-socket-activate --inetd on loopback: what a
// telnet client shows, the window-size and terminal-type answers, and many callers at once,
// whole or dropping the line at random points.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "board_load.h"
#include "core/cp437.h"
#include "package/worked_example.h"
#include "scratch_dir.h"
#include "screen_marks.h"
#include "vterm_screen.h"

namespace {

namespace fs = std::filesystem;
using board_load::Millis;

std::string bin(const char* program) { return std::string(VRX_BIN_DIR) + "/" + program; }

std::string to_utf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    const auto b = static_cast<unsigned char>(c);
    out += b < 0x80 ? std::string(1, c) : std::string(console::cp437_utf8(b));
  }
  return out;
}

class TelnetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/bin/systemd-socket-activate", X_OK) != 0) {
      GTEST_FAIL() << "no systemd-socket-activate (Debian's systemd package, which make test "
                      "installs)";
    }
  }
  board_load::Server serve(const char* program, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--telnet", "--spool", spool_.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return board_load::Server(board_load::Server::Kind::socket_activate, bin(program), args);
  }
  vrx_testing::ScratchDir dir_{"telnet_e2e"};
  fs::path spool_ = dir_ / "apps";
};

TEST_F(TelnetTest, AClientSeesThePageInCodePage437OrUtf8) {
  board_load::Server server = serve("brivolox");
  ASSERT_TRUE(server.ready());
  struct Case {
    const char* ttype;
    bool utf8;
  };
  for (const Case c : {Case{"ansi-bbs", false}, Case{"xterm-256color-UTF-8", true}}) {
    SCOPED_TRACE(c.ttype);
    board_load::Client client(server.port(), 80, 25, c.ttype);
    ASSERT_TRUE(client.connected());
    e2e::VirtualTerminal screen(80, 25);
    ASSERT_TRUE(client.read_until(
        [&] {
          e2e::VirtualTerminal fresh(80, 25);
          fresh.feed(c.utf8 ? client.data() : to_utf8(client.data()));
          return fresh.row_text(screen_marks::kWelcomeRow, screen_marks::kWelcomeColumn)
                     .rfind(screen_marks::kWelcomeQuestion, 0) == 0;
        },
        Millis(20000)));
    screen.feed(c.utf8 ? client.data() : to_utf8(client.data()));
    EXPECT_EQ(screen.cell(21, 7).text(), "\u2554");
    EXPECT_EQ(client.data().find("\xE2\x95\x94") != std::string::npos, c.utf8);
    // Typed bytes pass through the protocol: "y", a handle, and a dropped line.
    client.send("y");
    ASSERT_TRUE(client.read_until(
        [&] { return client.data().find("What is your handle/alias?") != std::string::npos; },
        Millis(20000)));
    client.send("Telnet\r\n");
    ASSERT_TRUE(client.read_until(
        [&] { return client.data().find("What is your real name?") != std::string::npos; },
        Millis(20000)));
    ASSERT_TRUE(client.hang_up_and_drain(Millis(20000)));
    const fs::path dir = board_load::spool_dir_of(spool_, client.local_port());
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(board_load::files_in(dir)["BRIVOLOX.TXT"],
              "Personal/General Info\r\n---------------------\r\nHandle: Telnet\r\n");
  }
  EXPECT_EQ(server.sessions_left(Millis(20000)), 0);
}

// A terminal's replies and reports that arrive among the keys (a mode report, a mouse or
// focus report left on by an earlier program) are typed into no answer.
TEST_F(TelnetTest, RepliesAmongTheKeysAreTypedIntoNoAnswer) {
  board_load::Server server = serve("brivolox");
  ASSERT_TRUE(server.ready());
  const std::string replies =
      "\x1b[?2026;2$y\x1b[4;2$y\x1b[5$@\x1b[<0;12;5M\x1b[<0;12;5m\x1b[32;12;5M\x1b[I\x1b[O";
  for (const char* ttype : {"ansi-bbs", "xterm-256color-UTF-8"}) {
    SCOPED_TRACE(ttype);
    const bool utf8 = std::string(ttype).find("UTF-8") != std::string::npos;
    board_load::Client client(server.port(), 80, 25, ttype);
    ASSERT_TRUE(client.read_until(
        [&] { return client.data().find(screen_marks::kWelcomeQuestion) != std::string::npos; },
        Millis(20000)));
    client.send("y");
    ASSERT_TRUE(client.read_until(
        [&] { return client.data().find("What is your handle/alias?") != std::string::npos; },
        Millis(20000)));
    // The 8-bit CSI, encoded: only a UTF-8 terminal sends it so.
    client.send("A" + replies +
                (utf8 ? "\xc2\x9b"
                        "12;40R"
                      : "") +
                "B\r");
    ASSERT_TRUE(client.read_until(
        [&] { return client.data().find("What is your real name?") != std::string::npos; },
        Millis(20000)));
    ASSERT_TRUE(client.hang_up_and_drain(Millis(20000)));
    const fs::path dir = board_load::spool_dir_of(spool_, client.local_port());
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(board_load::files_in(dir)["BRIVOLOX.TXT"],
              "Personal/General Info\r\n---------------------\r\nHandle: AB\r\n");
  }
  EXPECT_EQ(server.sessions_left(Millis(20000)), 0);
}

// A client that refuses the window size and terminal type gets its first page at once, not
// after the whole wait for its answers.
TEST_F(TelnetTest, AClientThatRefusesTheOptionsIsNotKeptWaiting) {
  board_load::Server server = serve("brivolox");
  ASSERT_TRUE(server.ready());
  const auto start = std::chrono::steady_clock::now();
  board_load::Client client(server.port(), 80, 25, "");
  ASSERT_TRUE(client.read_until(
      [&] { return client.data().find(screen_marks::kWelcomeQuestion) != std::string::npos; },
      Millis(20000)));
  const auto took = std::chrono::steady_clock::now() - start;
  // The wait for the client's answers is 1 s; the terminal's to a cursor request 0.3 s.
  EXPECT_LT(took, Millis(900));
  client.hang_up_and_drain(Millis(20000));
  EXPECT_EQ(server.sessions_left(Millis(20000)), 0);
}

// Keys typed while the window is too small are not taken: the caller sees only the notice.
// A terminal type that does not say UTF-8: the terminal is asked by a cursor position
// request and answers as it reads the bytes; nothing of the question stays on the screen.
TEST_F(TelnetTest, AUtf8TerminalIsFoundByAskingIt) {
  board_load::Server server = serve("brivolox");
  ASSERT_TRUE(server.ready());
  const auto first_page = [&](const char* ttype, int answers) {
    board_load::Client client(server.port(), 80, 25, ttype);
    if (answers >= 0) client.answer_cursor_requests(answers == 1);
    EXPECT_TRUE(client.read_until(
        [&] { return client.data().find(screen_marks::kWelcomeQuestion) != std::string::npos; },
        Millis(20000)));
    client.pump(Millis(200));  // the whole first page
    const std::string data = client.data();
    client.hang_up_and_drain(Millis(20000));
    return data;
  };
  const std::string named = first_page("xterm-256color-UTF-8", -1);  // said by name: no probe
  ASSERT_NE(named.find("\xE2\x95\x94"), std::string::npos);
  e2e::VirtualTerminal reference(80, 25);
  reference.feed(named);
  struct Case {
    const char* ttype;
    int answers;  // -1 none, 0 as code page 437, 1 as UTF-8
    bool utf8;
  } const cases[] = {
      {"XTERM-256COLOR", 1, true}, {"XTERM-256COLOR", 0, false}, {"ansi-bbs", -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ttype) + " answering " + std::to_string(c.answers));
    const std::string data = first_page(c.ttype, c.answers);
    EXPECT_EQ(data.find("\xE2\x95\x94") != std::string::npos, c.utf8);
    e2e::VirtualTerminal screen(80, 25);
    screen.feed(c.utf8 ? data : to_utf8(data));
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(screen.row_text(row), reference.row_text(row)) << "row " << row;
    }
  }
  EXPECT_EQ(server.sessions_left(Millis(20000)), 0);
}

// A caller's link that splits every byte, with seeded gaps of up to 300 ms between them:
// the UTF-8 probe's report comes late and in pieces, after the first page was drawn, and
// the arrows' sequences come apart. The worked example typed leaves its file byte-exact
// in every seed; a terminal whose late report says UTF-8 gets the page again in UTF-8.
// The seeds run side by side: the wall time is that of the slowest one.
TEST_F(TelnetTest, ASlowLinkThatSplitsEveryByteTypesExactly) {
  constexpr int kSeeds = 20;
  board_load::Server server = serve("brivolox");
  ASSERT_TRUE(server.ready());
  const board_load::Program p = board_load::brivolox();
  struct Outcome {
    int port = 0;
    bool first_question = false, closed = false, utf8_page = false, cp437_page = false;
  };
  std::vector<Outcome> outcomes(kSeeds);
  std::vector<std::thread> callers;
  for (int seed = 0; seed < kSeeds; ++seed) {
    callers.emplace_back([&, seed] {
      Outcome& out = outcomes[static_cast<std::size_t>(seed)];
      // A terminal type that does not say UTF-8: the probe decides.
      board_load::Client client(server.port(), 80, 25, "XTERM-256COLOR");
      if (!client.connected()) return;
      out.port = client.local_port();
      client.answer_cursor_requests(seed % 2 == 1);
      client.split_sends(static_cast<unsigned>(seed) + 1, Millis(300));
      out.first_question = client.read_until(
          [&] { return client.data().find(p.first_question) != std::string::npos; }, Millis(60000));
      if (!out.first_question) return;
      for (const std::string& key : p.keys) client.send(board_load::terminal_bytes(key));
      out.closed = client.read_until([&] { return client.closed(); }, Millis(240000));
      out.cp437_page = client.data().find('\xC9') != std::string::npos;  // the box's corner
      out.utf8_page = client.data().find("\xE2\x95\x94") != std::string::npos;
    });
  }
  for (std::thread& t : callers) t.join();
  for (int seed = 0; seed < kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Outcome& out = outcomes[static_cast<std::size_t>(seed)];
    ASSERT_TRUE(out.first_question);
    EXPECT_TRUE(out.closed);
    const fs::path dir = board_load::spool_dir_of(spool_, out.port);
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(board_load::files_in(dir)["BRIVOLOX.TXT"], package::testing::kWorkedFile);
    EXPECT_TRUE(out.cp437_page) << "the first page before the late report";
    EXPECT_EQ(out.utf8_page, seed % 2 == 1) << "drawn again in UTF-8 after a report saying so";
  }
  EXPECT_EQ(server.sessions_left(Millis(20000)), 0);
}

TEST_F(TelnetTest, ASmallWindowGetsTheNoticeAndNoKeys) {
  board_load::Server server = serve("brivolox");
  ASSERT_TRUE(server.ready());
  board_load::Client client(server.port(), 60, 20);
  ASSERT_TRUE(client.read_until(
      [&] { return client.data().find("Terminal too small: 60x20.") != std::string::npos; },
      Millis(20000)));
  client.send("y");
  client.send("Night Owl\r\n");
  client.pump(Millis(300));
  const std::size_t before = client.data().size();
  client.resize(80, 25);
  ASSERT_TRUE(client.read_until(
      [&] {
        return client.data().find(screen_marks::kWelcomeQuestion, before) != std::string::npos;
      },
      Millis(20000)));
  client.send("y");  // taken now: the first page's question
  ASSERT_TRUE(client.read_until(
      [&] { return client.data().find("What is your handle/alias?") != std::string::npos; },
      Millis(20000)));
  client.hang_up_and_drain(Millis(20000));
  EXPECT_EQ(server.sessions_left(Millis(20000)), 0);
}

// Many callers at once, each typing its program's worked example with random gaps, whole
// or hanging up after a random number of keys: every spool directory holds exactly what a
// run given those keys leaves, and no session is left running.
void many_callers(const fs::path& spool, const char* program, const board_load::Program& p,
                  bool drops, int callers) {
  board_load::Server server(board_load::Server::Kind::socket_activate, bin(program),
                            {"--telnet", "--spool", spool.string()});
  ASSERT_TRUE(server.ready());
  board_load::LoadOptions options;
  options.callers = callers;
  options.drops = drops;
  options.seed = drops ? 7 : 3;
  const std::vector<board_load::CallerOutcome> outcomes =
      board_load::call(server.port(), p, options);
  EXPECT_EQ(server.sessions_left(Millis(30000)), 0);
  std::map<std::size_t, board_load::Files> expected;
  int whole_records = 0, left_something = 0;
  for (const board_load::CallerOutcome& o : outcomes) {
    SCOPED_TRACE("caller on port " + std::to_string(o.local_port) + " after " +
                 std::to_string(o.keys_sent) + " keys");
    EXPECT_EQ(o.problem, "");
    if (!expected.count(o.keys_sent))
      expected[o.keys_sent] = board_load::expected_files(p, o.keys_sent);
    const board_load::Files& want = expected[o.keys_sent];
    const fs::path dir = board_load::spool_dir_of(spool, o.local_port);
    // A session that left only empty files leaves no directory at all.
    if (std::all_of(want.begin(), want.end(), [](const auto& f) { return f.second.empty(); })) {
      EXPECT_TRUE(dir.empty()) << dir;
      continue;
    }
    ++left_something;
    ASSERT_FALSE(dir.empty());
    const board_load::Files files = board_load::files_in(dir);
    EXPECT_EQ(files, want);
    if (files.count("vrxansi.app")) ++whole_records;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(spool), fs::directory_iterator()), left_something);
  if (!drops && std::string(program) == "brivolox") {
    for (const auto& e : fs::directory_iterator(spool)) {
      EXPECT_EQ(board_load::files_in(e.path())["BRIVOLOX.TXT"], package::testing::kWorkedFile);
    }
  }
  if (!drops && std::string(program) == "vrxapp") {
    EXPECT_EQ(whole_records, callers);
  }
}

// Connections that answer nothing (a port scan, a caller who hangs up at once or after the
// first page) leave no directory behind.
TEST_F(TelnetTest, ProbesLeaveNothing) {
  for (const char* program : {"brivolox", "vrxapp"}) {
    SCOPED_TRACE(program);
    board_load::Server server = serve(program);
    ASSERT_TRUE(server.ready());
    for (int i = 0; i < 6; ++i) {
      board_load::Client client(server.port());
      ASSERT_TRUE(client.connected());
      if (i % 2 == 1) {
        ASSERT_TRUE(client.read_until([&] { return client.data().size() > 500; }, Millis(20000)));
      }
      if (i == 5) client.send("n");  // brivolox: declined; vrxapp: a key at its logo
      client.hang_up_and_drain(Millis(20000));
    }
    EXPECT_EQ(server.sessions_left(Millis(20000)), 0);
    ASSERT_TRUE(fs::exists(spool_));
    EXPECT_EQ(std::distance(fs::directory_iterator(spool_), fs::directory_iterator()), 0);
  }
}

constexpr int kCallers = 10;

TEST_F(TelnetTest, TenBrivoloxCallersAtOnce) {
  many_callers(spool_, "brivolox", board_load::brivolox(), false, kCallers);
}
TEST_F(TelnetTest, TenVrxappCallersAtOnce) {
  many_callers(spool_, "vrxapp", board_load::vrxapp(), false, kCallers);
}
TEST_F(TelnetTest, TenBrivoloxCallersDropping) {
  many_callers(spool_, "brivolox", board_load::brivolox(), true, kCallers);
}
TEST_F(TelnetTest, TenVrxappCallersDropping) {
  many_callers(spool_, "vrxapp", board_load::vrxapp(), true, kCallers);
}

}  // namespace
