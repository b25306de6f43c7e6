// File faults at every place the built programs write, in a pseudo-terminal: a directory
// or a symbolic link standing where a file goes, a full device, a file size limit, too few
// file descriptors, an interpreter that cannot start, a read-only or full disk. Each must
// give the program's own report, leave the terminal as it was and damage no file written
// earlier.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e_support.h"
#include "package/worked_example.h"
#include "pty_harness.h"

namespace {

namespace fs = std::filesystem;
namespace key = e2e::key;
namespace vrx = e2e::support::vrxapp;
namespace bri = e2e::support::brivolox;
using e2e::ExitStatus;
using e2e::Pty;
using e2e::PtyOptions;
using e2e::support::PrivateDisk;
using e2e::support::read_file;
using e2e::support::TempDir;
using e2e::support::write_file;

const std::string kEarlierRecord = "an earlier application record\r\n";
const std::string kUsersFile = "a file of the user's\n";

// Where a vrxapp run meets its fault.
enum class Stage {
  logo,         // writing or showing the logo, before any key
  information,  // after the logo's prompt: the closing and information screens
  record,       // after the closing screen's prompt: the record file
};

// Drives vrxapp to `stage`; `midway` runs on the interest page, before the record.
testing::AssertionResult drive_to(Pty& p, Stage stage, const std::function<void()>& midway) {
  if (stage == Stage::information) {
    if (auto r = vrx::at_logo_prompt(p); !r) return r;
    p.send(key::enter);
  } else if (stage == Stage::record) {
    if (auto r = vrx::at_interest_page(p); !r) return r;
    if (midway) midway();
    if (auto r = vrx::at_closing_prompt(p); !r) return r;
    p.send(key::enter);
  }
  return testing::AssertionSuccess();
}

// The fatal report on screen, one key, status 1, and the terminal as it was.
void expect_fatal_report(Pty& p, const std::string& report) {
  ASSERT_TRUE(e2e::support::wait_for_anywhere(p, vrx::kReport));
  const int row = e2e::support::row_with(p, report);
  EXPECT_NE(row, 0) << "no \"" << report << "\" on the screen:\n" << p.dump();
  EXPECT_EQ(e2e::support::row_with(p, vrx::kReport), row + 1);
  EXPECT_TRUE(p.running()) << "the report waits for a key";
  p.send("x");
  EXPECT_EQ(p.wait_exit(), ExitStatus::exited(1));
  EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
  EXPECT_TRUE(p.cursor().visible);
  EXPECT_TRUE(e2e::below_the_picture(p)) << "the shell's prompt below the report";
}

struct VrxappFault {
  const char* what;
  std::function<void(const fs::path& dir)> plant;  // before the start
  std::vector<std::string> limits;                 // for prlimit
  bool bad_comspec = false;                        // COMSPEC names `dir`/shell
  Stage stage;
  std::string report;         // "<message> in <where>"
  bool without_root = false;  // a permission case: see PtyOptions::without_root
};

TEST(VrxappFaults, EachPlaceThatWritesGivesTheFatalReportAndKeepsTheEarlierRecord) {
  const auto dir_at = [](const char* name) {
    return [name](const fs::path& dir) { fs::create_directory(dir / name); };
  };
  // A link to a file of the user's, which must stay as it was.
  const auto link_at = [](const char* name) {
    return [name](const fs::path& dir) {
      write_file(dir / "users.txt", kUsersFile);
      fs::create_symlink("users.txt", dir / name);
    };
  };
  const auto fifo_at = [](const char* name) {
    return [name](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / name).c_str(), 0644), 0); };
  };
  const auto nothing = [](const fs::path&) {};
  std::vector<VrxappFault> cases = {
      {"a directory where the logo's file goes",
       dir_at("vrxlogo.ans"),
       {},
       false,
       Stage::logo,
       "Path/File access error in create vrxlogo.ans"},
      {"a directory where the closing screen's file goes",
       dir_at("vrx3.ans"),
       {},
       false,
       Stage::information,
       "Path/File access error in create vrx3.ans"},
      {"a link where the logo's file goes",
       link_at("vrxlogo.ans"),
       {},
       false,
       Stage::logo,
       "Path/File access error in create vrxlogo.ans"},
      {"a link where the information screen's file goes",
       link_at("vrx2.ans"),
       {},
       false,
       Stage::information,
       "Path/File access error in create vrx2.ans"},
      {"a file size limit below the logo's size",
       nothing,
       {"--fsize=1000"},
       false,
       Stage::logo,
       "Disk full in write vrxlogo.ans"},
      // Standard input, output and error and the signal pipe take five.
      {"no descriptor left for a file",
       nothing,
       {"--nofile=5"},
       false,
       Stage::logo,
       "Too many files in create vrxlogo.ans"},
      {"COMSPEC names nothing there",
       nothing,
       {},
       true,
       Stage::logo,
       "Illegal function call in start interpreter"},
      {"COMSPEC names a file that is not executable",
       [](const fs::path& dir) {
         write_file(dir / "shell", "#!/bin/sh\n");
         fs::permissions(dir / "shell", fs::perms::owner_read | fs::perms::owner_write);
       },
       {},
       true,
       Stage::logo,
       "Illegal function call in start interpreter"},
      {"COMSPEC names a directory",
       dir_at("shell"),
       {},
       true,
       Stage::logo,
       "Illegal function call in start interpreter"},
      {"a FIFO with no reader where the logo's file goes",
       fifo_at("vrxlogo.ans"),
       {},
       false,
       Stage::logo,
       "Path/File access error in create vrxlogo.ans"},
      {"a FIFO with no reader where the record goes",
       [&](const fs::path& dir) {
         fs::remove(dir / "vrxansi.app");
         fifo_at("vrxansi.app")(dir);
       },
       {},
       false,
       Stage::record,
       "Path/File access error in create vrxansi.app"},
      {"a link as the record",
       [&](const fs::path& dir) {
         fs::remove(dir / "vrxansi.app");
         link_at("vrxansi.app")(dir);
       },
       {},
       false,
       Stage::record,
       "Path/File access error in create vrxansi.app"},
      {"a directory where the record goes",
       [](const fs::path& dir) {
         fs::remove(dir / "vrxansi.app");
         fs::create_directory(dir / "vrxansi.app");
       },
       {},
       false,
       Stage::record,
       "Path/File access error in create vrxansi.app"},
  };
  // Run as another user when the test runs as root, who may write anything.
  cases.push_back({"a read-only working directory",
                   [](const fs::path& dir) { ::chmod(dir.c_str(), 0555); },
                   {},
                   false,
                   Stage::logo,
                   "Path/File access error in create vrxlogo.ans",
                   true});
  const bool limits = e2e::support::have_prlimit();

  if (e2e::support::kSanitized) std::printf("sanitizers: the descriptor limit is left out\n");

  for (const VrxappFault& c : cases) {
    if (!c.limits.empty() && !limits) continue;
    if (c.limits == std::vector<std::string>{"--nofile=5"} && e2e::support::kSanitized) continue;
    SCOPED_TRACE(c.what);
    TempDir dir("vrxapp_faults");
    write_file(dir.path() / "vrxansi.app", kEarlierRecord);
    c.plant(dir.path());
    PtyOptions o = c.limits.empty() ? PtyOptions{.program = "vrxapp", .cwd = dir.path().string()}
                                    : e2e::support::limited("vrxapp", dir.path(), c.limits);
    if (c.bad_comspec) o.env["COMSPEC"] = (dir.path() / "shell").string();
    o.without_root = c.without_root;
    Pty p(o);
    ASSERT_TRUE(drive_to(p, c.stage, {}));
    expect_fatal_report(p, c.report);
    if (fs::is_regular_file(fs::symlink_status(dir.path() / "vrxansi.app"))) {
      EXPECT_EQ(read_file(dir.path() / "vrxansi.app"), kEarlierRecord);
    }
    if (fs::exists(dir.path() / "users.txt")) {
      EXPECT_EQ(read_file(dir.path() / "users.txt"), kUsersFile) << "written through a link";
    }
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      EXPECT_NE(entry.path().extension(), ".new") << "a partial record " << entry.path();
    }
  }
  if (!limits) GTEST_SKIP() << "no prlimit here: the cases with resource limits did not run";
}

// A disk of its own that is read-only from the start, turns read-only before the record is
// written, or fills up then: real faults, also for root.
TEST(VrxappFaults, AReadOnlyOrFullDiskGivesTheFatalReportAndKeepsTheEarlierRecord) {
  struct Case {
    const char* what;
    Stage stage;
    bool read_only;  // otherwise full
    const char* report;
  };
  const Case cases[] = {
      {"read-only from the start", Stage::logo, true,
       "Path/File access error in create vrxlogo.ans"},
      {"read-only before the record", Stage::record, true,
       "Path/File access error in create vrxansi.app"},
      {"full before the record", Stage::record, false, "Disk full in write vrxansi.app"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrivateDisk disk(256 * 1024);
    if (!disk.available()) GTEST_SKIP() << "no private tmpfs here (" << disk.why() << ")";
    write_file(disk.path() / "vrxansi.app", kEarlierRecord);
    const auto spoil = [&] { ASSERT_TRUE(c.read_only ? disk.make_read_only() : disk.fill()); };
    if (c.stage == Stage::logo) spoil();
    Pty p({.program = "vrxapp", .cwd = disk.path().string()});
    ASSERT_TRUE(drive_to(p, c.stage, spoil));
    expect_fatal_report(p, c.report);
    EXPECT_EQ(read_file(disk.path() / "vrxansi.app"), kEarlierRecord);
    for (const auto& entry : fs::directory_iterator(disk.path())) {
      EXPECT_NE(entry.path().extension(), ".new") << "a partial record " << entry.path();
    }
  }
}

// The worked example's keys and file, as the package's own tests have them.
using package::testing::kWorkedFile;
using package::testing::kWorkedKeys;

struct BrivoloxFault {
  const char* what;
  std::function<void(const fs::path& dir)> plant;
  std::vector<std::string> limits;
  std::string keys;           // typed once the welcome question waits; none for an open failure
  std::string message;        // in light red; empty: none
  std::string file;           // BRIVOLOX.TXT afterwards; "-" when it is no file of its own
  bool without_root = false;  // a permission case: see PtyOptions::without_root
};

TEST(BrivoloxFaults, AnOpenOrWriteFailureIsReportedInLightRedAndDamagesNothingEarlier) {
  const std::string earlier = "Handle: Someone Earlier\r\n" + std::string(300, '.') + "\r\n";
  const auto earlier_file = [&](const fs::path& dir) { write_file(dir / bri::kFile, earlier); };
  const std::string open_failed = "Error opening output file - Exiting Program";
  std::vector<BrivoloxFault> cases = {
      {"a directory where the file goes",
       [](const fs::path& dir) { fs::create_directory(dir / bri::kFile); },
       {},
       "",
       open_failed,
       "-"},
      {"no descriptor left for the file", earlier_file, {"--nofile=5"}, "", open_failed, earlier},
      {"a file size limit, and the applicant declines",
       earlier_file,
       {"--fsize=100"},
       "N",
       "",
       earlier},
      {"a FIFO with no reader as the file",
       [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / bri::kFile).c_str(), 0644), 0); },
       {},
       "",
       open_failed,
       "-"},
      // The continue key empties only a regular file: a device takes the writes as they come.
      {"a full device as the file",
       [](const fs::path& dir) { fs::create_symlink("/dev/full", dir / bri::kFile); },
       {},
       "y",
       "Error writing output file - Disk full - Exiting Program",
       "-"},
      {"a link to /dev/null as the file",
       [](const fs::path& dir) { fs::create_symlink("/dev/null", dir / bri::kFile); },
       {},
       kWorkedKeys,
       "",
       "-"},
      {"a file size limit reached in the location block",
       earlier_file,
       {"--fsize=150"},
       kWorkedKeys,
       "Error writing output file - Disk full - Exiting Program",
       kWorkedFile.substr(0, 150)},
  };
  // Permission cases, run as another user when the test runs as root, who may write anything.
  cases.push_back({"a read-only working directory",
                   [](const fs::path& dir) { ::chmod(dir.c_str(), 0555); },
                   {},
                   "",
                   open_failed,
                   "-",
                   true});
  cases.push_back({"an earlier file the user may not write",
                   [&](const fs::path& dir) {
                     earlier_file(dir);
                     ::chmod((dir / bri::kFile).c_str(), 0444);
                     ::chmod(dir.c_str(), 0555);
                   },
                   {},
                   "",
                   open_failed,
                   earlier,
                   true});
  const bool limits = e2e::support::have_prlimit();

  if (e2e::support::kSanitized) std::printf("sanitizers: the descriptor limit is left out\n");

  for (const BrivoloxFault& c : cases) {
    if (!c.limits.empty() && !limits) continue;
    if (c.limits == std::vector<std::string>{"--nofile=5"} && e2e::support::kSanitized) continue;
    SCOPED_TRACE(c.what);
    TempDir dir("brivolox_faults");
    c.plant(dir.path());
    PtyOptions o = c.limits.empty() ? PtyOptions{.program = "brivolox", .cwd = dir.path().string()}
                                    : e2e::support::limited("brivolox", dir.path(), c.limits);
    o.without_root = c.without_root;
    Pty p(o);
    if (!c.keys.empty()) {
      ASSERT_TRUE(bri::at_welcome(p));
      p.send(c.keys);
    }
    if (!c.message.empty()) {
      ASSERT_TRUE(e2e::support::wait_for_anywhere(p, c.message));
      const int row = e2e::support::row_with(p, c.message);
      const int column = static_cast<int>(p.row_text(row).find(c.message)) + 1;
      EXPECT_EQ(column, 1);
      EXPECT_EQ(p.cell(column, row).fg.index, e2e::ansi_index(12)) << "light red";
      if (c.message == open_failed) {
        EXPECT_EQ(row, 2);
      }
    }
    EXPECT_EQ(p.wait_exit(), ExitStatus::exited(1));
    if (c.message.empty()) {
      EXPECT_EQ(e2e::support::row_with(p, "Error"), 0) << p.dump();
    }
    EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
    EXPECT_TRUE(p.cursor().visible);
    EXPECT_TRUE(e2e::below_the_picture(p)) << "the shell's prompt below the report";
    if (c.file == "-") {
      EXPECT_FALSE(fs::is_regular_file(dir.path() / bri::kFile));
    } else {
      EXPECT_EQ(read_file(dir.path() / bri::kFile), c.file);
    }
  }
  if (!limits) GTEST_SKIP() << "no prlimit here: the cases with resource limits did not run";
}

// Root writes into a read-only directory; a read-only disk refuses it too.
TEST(BrivoloxFaults, AReadOnlyDiskIsAnOpenFailureThatKeepsTheEarlierFile) {
  PrivateDisk disk(64 * 1024);
  if (!disk.available()) GTEST_SKIP() << "no private tmpfs here (" << disk.why() << ")";
  const std::string earlier = "Handle: Someone Earlier\r\n";
  write_file(disk.path() / bri::kFile, earlier);
  ASSERT_TRUE(disk.make_read_only());
  Pty p({.program = "brivolox", .cwd = disk.path().string()});
  ASSERT_TRUE(p.wait_for_text(1, 2, "Error opening output file - Exiting Program"));
  EXPECT_EQ(p.cell(1, 2).fg.index, e2e::ansi_index(12));
  EXPECT_EQ(p.wait_exit(), ExitStatus::exited(1));
  EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
  EXPECT_TRUE(p.cursor().visible);
  EXPECT_EQ(read_file(disk.path() / bri::kFile), earlier);
}

// With descriptors for standard input, output and error only, no program can set up its
// terminal: it says why and ends with status 1, the terminal untouched, rather than abort.
TEST(StartupFaults, NoDescriptorForTheTerminalIsReportedNotACrash) {
  if (!e2e::support::have_prlimit()) GTEST_SKIP() << "no prlimit here";
  if (e2e::support::kSanitized) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  for (const char* program : {"vrxapp", "brivolox", "loader"}) {
    SCOPED_TRACE(program);
    TempDir dir("startup_faults");
    Pty p(e2e::support::limited(program, dir.path(), {"--nofile=4"}));
    EXPECT_EQ(p.wait_exit(), ExitStatus::exited(1));
    EXPECT_NE(e2e::support::row_with(p, "cannot create the signal pipe"), 0) << p.dump();
    EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// Durability, as the system calls show it under strace: the record's new file is synced
// before the rename that makes it the record, and its directory after it, so a power cut
// leaves the earlier record or the new one, never an empty file; each line of BRIVOLOX.TXT
// is on the disk (fdatasync) before the program goes on.
std::vector<std::string> trace_lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(file));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The index of the first line from `from` that contains every one of `parts`, or -1.
int find_line(const std::vector<std::string>& lines, std::size_t from,
              std::initializer_list<std::string_view> parts) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    bool all = true;
    for (const std::string_view part : parts) all = all && lines[i].find(part) != std::string::npos;
    if (all) return static_cast<int>(i);
  }
  return -1;
}

// The descriptor a traced openat returned ("... = 5").
std::string returned_fd(const std::string& line) { return line.substr(line.rfind("= ") + 2); }

PtyOptions traced(std::string_view program, const fs::path& dir, const fs::path& trace) {
  return {.program = "/usr/bin/strace",
          .args = {"-f", "-qq", "-s", "64", "-o", trace.string(), "-e",
                   "trace=openat,write,fsync,fdatasync,rename,renameat,renameat2",
                   e2e::support::program_path(program)},
          .cwd = dir.string(),
          // The leak checker of a sanitized build cannot run under a tracer.
          .env = {{"ASAN_OPTIONS", "detect_leaks=0"}}};
}

TEST(Durability, TheRecordIsSyncedBeforeItsRenameAndTheDirectoryAfter) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_FAIL() << "needs strace (make deps)";
  TempDir dir("durable_record");
  const TempDir traces("durable_trace");
  const fs::path trace = traces.path() / "trace";
  Pty p(traced("vrxapp", dir.path(), trace));
  ASSERT_TRUE(vrx::at_interest_page(p));
  ASSERT_TRUE(vrx::at_closing_prompt(p));
  p.send(key::enter);
  ASSERT_EQ(p.wait_exit(), ExitStatus::exited(0));
  const std::vector<std::string> lines = trace_lines(trace);
  const int created = find_line(lines, 0, {"openat(", "\"vrxansi.app.new\"", "O_EXCL"});
  ASSERT_GE(created, 0) << "the new file";
  const std::string fd = returned_fd(lines[static_cast<std::size_t>(created)]);
  const int synced =
      find_line(lines, static_cast<std::size_t>(created), {"fsync(" + fd + ")", "= 0"});
  const int renamed = find_line(lines, static_cast<std::size_t>(created),
                                {"rename", "\"vrxansi.app.new\"", "\"vrxansi.app\")", "= 0"});
  ASSERT_GE(synced, 0) << "the new file is never synced";
  ASSERT_GE(renamed, 0);
  EXPECT_LT(synced, renamed) << "synced before the rename";
  const int dir_opened =
      find_line(lines, static_cast<std::size_t>(renamed), {"openat(", "\".\"", "O_DIRECTORY"});
  ASSERT_GE(dir_opened, 0) << "the directory is never opened after the rename";
  const std::string dir_fd = returned_fd(lines[static_cast<std::size_t>(dir_opened)]);
  EXPECT_GE(
      find_line(lines, static_cast<std::size_t>(dir_opened), {"fsync(" + dir_fd + ")", "= 0"}), 0)
      << "the directory is never synced";
  EXPECT_FALSE(read_file(dir.path() / "vrxansi.app").empty());
}

TEST(Durability, EachLineOfTheAnswersFileReachesTheDiskBeforeTheProgramGoesOn) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_FAIL() << "needs strace (make deps)";
  TempDir dir("durable_answers");
  const TempDir traces("durable_trace");
  const fs::path trace = traces.path() / "trace";
  Pty p(traced("brivolox", dir.path(), trace));
  ASSERT_TRUE(bri::at_handle(p));
  p.send("Night Owl\r");
  ASSERT_TRUE(p.wait_for_text(38, 8, "What is your real name?"));
  // The traced program is strace's only child.
  const std::string tracer = std::to_string(p.pid());
  const std::string child = read_file("/proc/" + tracer + "/task/" + tracer + "/children");
  ASSERT_FALSE(child.empty());
  ::kill(std::stoi(child), SIGTERM);
  EXPECT_EQ(p.wait_exit(), ExitStatus::killed(SIGTERM));
  const std::vector<std::string> lines = trace_lines(trace);
  const int opened = find_line(lines, 0, {"openat(", "\"BRIVOLOX.TXT\""});
  ASSERT_GE(opened, 0);
  const std::string fd = returned_fd(lines[static_cast<std::size_t>(opened)]);
  for (const std::string_view text : {"Personal/General Info", "Handle: Night Owl"}) {
    SCOPED_TRACE(text);
    const int written = find_line(lines, 0, {"write(" + fd + ",", text});
    ASSERT_GE(written, 0);
    ASSERT_LT(static_cast<std::size_t>(written) + 1, lines.size());
    EXPECT_NE(lines[static_cast<std::size_t>(written) + 1].find("fdatasync(" + fd + ")"),
              std::string::npos)
        << "next: " << lines[static_cast<std::size_t>(written) + 1];
  }
}

}  // namespace
