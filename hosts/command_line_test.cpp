// The command line: door mode, telnet, the session limits, --help and --version.
#include "hosts/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace hosts {
namespace {

TEST(Options, GoodCommandLines) {
  const Parsed none = parse_options({});
  ASSERT_TRUE(none.options);
  EXPECT_FALSE(none.options->on_board());

  const Parsed door = parse_options(
      {"--door", "DOOR32.SYS", "--idle", "60", "--spool", "apps", "--esc-timeout", "400"});
  ASSERT_TRUE(door.options) << door.error;
  EXPECT_EQ(door.options->drop_file, "DOOR32.SYS");
  EXPECT_EQ(door.options->idle.count(), 60);
  EXPECT_EQ(door.options->spool, "apps");
  EXPECT_EQ(door.options->esc_timeout.count(), 400);
  EXPECT_FALSE(door.options->telnet);

  const Parsed telnet = parse_options({"--telnet"});
  ASSERT_TRUE(telnet.options);
  EXPECT_TRUE(telnet.options->telnet);
  EXPECT_EQ(telnet.options->idle.count(), 300);
  // Long enough that an arrow key split 40 ms apart by the network stays an arrow.
  EXPECT_GE(telnet.options->esc_timeout.count(), 100);

  // A session directory on the terminal, for callers over SSH.
  const Parsed ssh = parse_options({"--spool", "apps"});
  ASSERT_TRUE(ssh.options) << ssh.error;
  EXPECT_FALSE(ssh.options->on_board());
  EXPECT_EQ(ssh.options->spool, "apps");
  EXPECT_FALSE(ssh.options->esc_timeout_given);

  // The Esc timeout in every mode: on the terminal it replaces the environment's.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--esc-timeout", "300"},
                                               {"--spool", "apps", "--esc-timeout", "300"}}) {
    const Parsed p = parse_options(args);
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_FALSE(p.options->on_board());
    EXPECT_TRUE(p.options->esc_timeout_given);
    EXPECT_EQ(p.options->esc_timeout.count(), 300);
  }
}

// Words that are not options are ignored, as a board or a script may pass some of its own;
// so is everything after "--". Values of options stay values.
TEST(Options, WordsThatAreNotOptionsAreIgnored) {
  struct Case {
    std::vector<std::string> args;
    bool telnet;
  };
  const Case cases[] = {
      {{"3"}, false},
      {{"-"}, false},
      {{""}, false},
      {{"node", "7", "--telnet", "COM1"}, true},
      {{"--", "--bogus", "--telnet"}, false},
      {{"--telnet", "--", "-x"}, true},
  };
  for (const Case& c : cases) {
    const Parsed p = parse_options(c.args);
    ASSERT_TRUE(p.options) << c.args[0] << ": " << p.error;
    EXPECT_EQ(p.request, Request::run);
    EXPECT_EQ(p.options->telnet, c.telnet) << c.args[0];
    EXPECT_FALSE(p.options->drop_file) << c.args[0];
  }
  const Parsed door = parse_options({"word", "--door", "-odd name", "more"});
  ASSERT_TRUE(door.options) << door.error;
  EXPECT_EQ(door.options->drop_file, "-odd name");
}

TEST(Options, BadCommandLines) {
  const std::vector<std::vector<std::string>> bad = {
      {"-x"},
      {"--bogus"},
      {"3", "--dor", "DOOR32.SYS"},  // a mistyped option of ours, among words
      {"--door"},
      {"--door", ""},
      {"--telnet", "--idle", "0"},
      {"--telnet", "--idle", "5m"},
      {"--telnet", "--esc-timeout", "-1"},
      {"--telnet", "--spool"},
      {"--idle", "30"},  // a session option without a session
      {"--esc-timeout", "0"},
  };
  for (const auto& args : bad) {
    const Parsed p = parse_options(args);
    EXPECT_FALSE(p.options) << args[0];
    EXPECT_FALSE(p.error.empty());
  }
  EXPECT_EQ(parse_options({"--bogus"}).error, "unknown option \"--bogus\"");
  EXPECT_EQ(usage("vrxapp").find('\n'), std::string::npos);
}

TEST(Options, HelpAndVersionAreTakenInOrder) {
  struct Case {
    std::vector<std::string> args;
    bool good;
    Request request;
  };
  const Case cases[] = {
      {{"--help"}, true, Request::help},
      {{"--version"}, true, Request::version},
      {{"--telnet", "--spool", "apps", "--help"}, true, Request::help},
      {{"--help", "--bogus"}, true, Request::help},  // what follows is never looked at
      {{"--version", "--help"}, true, Request::version},
      {{"--bogus", "--help"}, false, Request::run},
      {{"--idle", "--help"}, false, Request::run},  // a value, and a bad one
      {{"-h"}, true, Request::help},
      {{"3", "-h"}, true, Request::help},
      {{"--", "--help"}, true, Request::run},
      {{"--telnet"}, true, Request::run},
  };
  for (const Case& c : cases) {
    const Parsed p = parse_options(c.args);
    EXPECT_EQ(p.options.has_value(), c.good) << c.args[0] << " " << p.error;
    EXPECT_EQ(p.request, c.request) << c.args[0];
  }
}

TEST(Options, HelpNamesEveryOptionTheParserTakesAndEveryStatus) {
  const std::string text = help("brivolox", "a program", "  1     its own end\n");
  // One line saying what the program is, then the usage.
  EXPECT_EQ(text.rfind("brivolox - a program\n\nusage: brivolox ", 0), 0u) << text;
  const std::vector<std::vector<std::string>> options = {
      {"--door", "DOOR32.SYS"}, {"--telnet"}, {"--spool", "apps"}, {"--idle", "60"},
      {"--esc-timeout", "100"}, {"--help"},   {"--version"}};
  for (const auto& args : options) {
    std::vector<std::string> line = args;
    if (args[0] != "--door" && args[0] != "--telnet") line.insert(line.begin(), "--telnet");
    EXPECT_TRUE(parse_options(line).options) << args[0];
    const std::string listed = args[0] == "--help" ? "\n  -h, --help " : "\n  " + args[0] + " ";
    EXPECT_NE(text.find(listed), std::string::npos) << args[0];
  }
  for (const char* status :
       {"  1     its own end\n", "\n  2 ", "\n  66 ", "\n  129 ", "130", "\n  141 "}) {
    EXPECT_NE(text.find(status), std::string::npos) << status;
  }
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  // A build without libtelnet says so where the option is listed.
  EXPECT_EQ(text.find("built without libtelnet") == std::string::npos, board::has_telnet());
}

}  // namespace
}  // namespace hosts
