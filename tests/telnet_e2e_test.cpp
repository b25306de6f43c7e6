// The programs served over telnet by systemd-socket-activate --inetd on loopback: what a
// telnet client shows, the window-size and terminal-type answers, and many callers at once,
// whole or dropping the line at random points.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "board_load.h"
#include "core/cp437.h"
#include "package/worked_example.h"
#include "scratch_dir.h"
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
          return fresh.row_text(12, 22).rfind("      Do you want to continue [Y/N]?", 0) == 0;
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

TEST_F(TelnetTest, ASmallWindowGetsTheNotice) {
  board_load::Server server = serve("loader");
  ASSERT_TRUE(server.ready());
  board_load::Client client(server.port(), 60, 20);
  ASSERT_TRUE(client.read_until(
      [&] { return client.data().find("Terminal too small: 60x20.") != std::string::npos; },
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
  int whole_records = 0;
  for (const board_load::CallerOutcome& o : outcomes) {
    SCOPED_TRACE("caller on port " + std::to_string(o.local_port) + " after " +
                 std::to_string(o.keys_sent) + " keys");
    EXPECT_EQ(o.problem, "");
    const fs::path dir = board_load::spool_dir_of(spool, o.local_port);
    ASSERT_FALSE(dir.empty());
    if (!expected.count(o.keys_sent))
      expected[o.keys_sent] = board_load::expected_files(p, o.keys_sent);
    const board_load::Files files = board_load::files_in(dir);
    EXPECT_EQ(files, expected[o.keys_sent]);
    if (files.count("vrxansi.app")) ++whole_records;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(spool), fs::directory_iterator()), callers);
  if (!drops && std::string(program) == "brivolox") {
    for (const auto& e : fs::directory_iterator(spool)) {
      EXPECT_EQ(board_load::files_in(e.path())["BRIVOLOX.TXT"], package::testing::kWorkedFile);
    }
  }
  if (!drops && std::string(program) == "vrxapp") {
    EXPECT_EQ(whole_records, callers);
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
