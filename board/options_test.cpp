// The board command line and the spool directory's name and exclusive creation.
#include "board/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <set>

#include "board/spool.h"
#include "tests/scratch_dir.h"

namespace board {
namespace {

TEST(Options, GoodCommandLines) {
  const Parsed none = parse_options({});
  // ASSERT, because the next line dereferences the optional.
  ASSERT_TRUE(none.options);
  EXPECT_FALSE(none.options->on_board());

  // Each value differs from its default, so an option that was parsed but not stored would show.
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
  // --spool alone is good and does not make a board session, unlike --idle, which is refused
  // without one.
  EXPECT_FALSE(ssh.options->on_board());
  EXPECT_EQ(ssh.options->spool, "apps");
}

TEST(Options, BadCommandLines) {
  // The rows with bad numbers start with --telnet so that they fail for the value and not for the
  // lack of a session. "--telnet --spool" ends where a value is due.
  const std::vector<std::vector<std::string>> bad = {
      {"-x"},
      {"--door"},
      {"--door", ""},
      {"--telnet", "--idle", "0"},
      {"--telnet", "--idle", "5m"},
      {"--telnet", "--esc-timeout", "-1"},
      {"--telnet", "--spool"},
      {"--idle", "30"},  // a session option without a session
      {"--spool", "apps", "--esc-timeout", "300"},
  };
  for (const auto& args : bad) {
    const Parsed p = parse_options(args);
    EXPECT_FALSE(p.options) << args[0];
    EXPECT_FALSE(p.error.empty());
  }
  EXPECT_EQ(usage("vrxapp").find('\n'), std::string::npos);
}

TEST(Options, ErrorLinesShowEveryByteSafely) {
  // The literal is split after \x9b because the compiler would read the 6 as one more hex digit.
  // In the last row the refused sequences come out byte by byte, and the plain 6n between them
  // stays.
  struct Case {
    std::string text, shown;
  } const cases[] = {
      {"DOOR32.SYS", "DOOR32.SYS"},
      {"a\nb\rc\x1b[2Jd\x7f", "a\\x0ab\\x0dc\\x1b[2Jd\\x7f"},
      {"C:\\BBS", "C:\\\\BBS"},
      {"Zo\xc3\xab \xe2\x95\x94 \xf0\x9f\x98\x80", "Zo\xc3\xab \xe2\x95\x94 \xf0\x9f\x98\x80"},
      {"\xc2\x9b" "6n \x9b \xc3 \xc0\xaf \xed\xa0\x80",
       "\\xc2\\x9b6n \\x9b \\xc3 \\xc0\\xaf \\xed\\xa0\\x80"},  // C1, stray, overlong, surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(escaped(c.text), c.shown) << c.text;
}

// The first argument that settles the matter wins: a bad one before --help is an error, one after
// it goes unseen. An error leaves the request at its default, run.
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
      {{"-h"}, false, Request::run},
      {{"--telnet"}, true, Request::run},
  };
  for (const Case& c : cases) {
    const Parsed p = parse_options(c.args);
    EXPECT_EQ(p.options.has_value(), c.good) << c.args[0] << " " << p.error;
    EXPECT_EQ(p.request, c.request) << c.args[0];
  }
}

// Holds the help text and the parser together: each option listed here must be accepted by
// parse_options and have its own line in the help. A new option has to be added to the list by
// hand.
TEST(Options, HelpNamesEveryOptionTheParserTakesAndEveryStatus) {
  const std::string text = help("brivolox", "  1     its own end\n");
  EXPECT_EQ(text.rfind("usage: brivolox ", 0), 0u) << text;
  const std::vector<std::vector<std::string>> options = {
      {"--door", "DOOR32.SYS"}, {"--telnet"}, {"--spool", "apps"}, {"--idle", "60"},
      {"--esc-timeout", "100"}, {"--help"}, {"--version"}};
  for (const auto& args : options) {
    std::vector<std::string> line = args;
    // --idle and --esc-timeout are refused without a session, so --telnet goes first; for the
    // other options it does no harm.
    if (args[0] != "--door" && args[0] != "--telnet") line.insert(line.begin(), "--telnet");
    EXPECT_TRUE(parse_options(line).options) << args[0];
    // The line break and two blanks match the option list, not the usage lines at the top.
    EXPECT_NE(text.find("\n  " + args[0] + " "), std::string::npos) << args[0];
  }
  // The blank after 129 picks the line about a caller gone, since the signal line has a comma
  // there; 130 stands inside that signal line and so is searched for bare.
  for (const char* status : {"  1     its own end\n", "\n  2 ", "\n  66 ", "\n  129 ", "130",
                             "\n  141 "}) {
    EXPECT_NE(text.find(status), std::string::npos) << status;
  }
  std::istringstream lines(text);
  // The usage lines grow with the program's name, so the 80 columns are checked for this
  // eight-letter one.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  // A build without libtelnet says so where the option is listed.
  EXPECT_EQ(text.find("built without libtelnet") == std::string::npos, has_telnet());
}

TEST(Spool, NamesAreSafe) {
  const std::time_t t = 1706710000;  // some moment; the stamp is local time
  const std::string name = spool_name(t, 3, "Jane  Roe/../../etc;rm -rf *");
  // 8 digits, a dash, 6 digits and a dash make the 16 characters skipped; the digits themselves
  // depend on the time zone.
  const std::string rest = name.substr(16);  // after "YYYYMMDD-HHMMSS-"
  // The two blanks become one underscore, the slashes, dots and semicolon vanish, and the blank
  // before the dropped star leaves nothing behind.
  EXPECT_EQ(rest, "n3-Jane_Roeetcrm_-rf");
  for (char c : name)
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << name;
  // Nothing of this name can be kept, so the word caller takes its place.
  EXPECT_EQ(spool_name(t, 0, "\x8E\x99 ..").substr(16), "n0-caller");
  // 16 for the stamp, 3 for "n1-" and at most 40 of the caller's name.
  EXPECT_LE(spool_name(t, 1, std::string(200, 'a')).size(), 16u + 3 + 40);
}

TEST(Spool, DirectoriesAreCreatedExclusively) {
  vrx_testing::ScratchDir dir("spool");
  const auto root = dir / "apps";  // created when missing
  std::set<std::filesystem::path> made;
  // The same name is asked for three times; a directory handed out twice would collapse in the set
  // and leave fewer than 3.
  for (int i = 0; i < 3; ++i) made.insert(make_spool_dir(root, "same"));
  EXPECT_EQ(made.size(), 3u);
  EXPECT_TRUE(made.count(root / "same") && made.count(root / "same-2") &&
              made.count(root / "same-3"));
  dir.write("file", "x");
  // The root is a regular file here, so no directory can be made under it. A
  // std::filesystem::filesystem_error would pass too, as it derives from std::runtime_error.
  EXPECT_THROW(make_spool_dir(dir / "file", "n"), std::runtime_error);
}

}  // namespace
}  // namespace board
