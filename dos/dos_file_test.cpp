/*
 * Exercises DosFile on a real file system and compares the text of any error and the bytes left on
 * disk with what is expected. An action's outcome becomes one string, so success and failure are
 * checked alike. Cases that lower resource limits run in a forked child, whose file changes the
 * parent then inspects in the shared directory. Directory snapshots show that nothing beside the
 * target changed. The last test checks the errno wording alone and touches no file.
 */
#include "dos_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/dos_error.h"
#include "tests/scratch_dir.h"
#include "tests/without_root.h"

namespace console::dos {
namespace {

namespace fs = std::filesystem;

// Each test runs in an empty directory of its own, since file names are relative to the
// current directory.
class DosFileTest : public ::testing::Test {
 protected:
  vrx_testing::ScratchDir scratch_{"dos_file_test", vrx_testing::ScratchDir::Enter::yes};
};

// A file that cannot be opened reads as an empty string, just like an empty one, so existence
// needs a check of its own.
std::string contents(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// when this returns.
void put(const std::string& name, std::string_view bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// "message in where" of the DosError that `action` throws, or "no error".
std::string failure(const std::function<void()>& action) {
  try {
    action();
  } catch (const DosError& e) {
    return e.what();
  } catch (const std::exception& e) {
    // The prefix keeps a foreign exception from passing for an expected DOS message.
    return std::string("not a DOS error: ") + e.what();
  }
  return "no error";
}

// failure() in a forked child, so that resource limits set by `action` stay there.
std::string failure_in_child(const std::function<void()>& action) {
  // Only the resulting string comes back from the child; files the action wrote stay on disk for
  // the parent to check.
  return vrx_testing::in_child([&] { return failure(action); });
}

TEST_F(DosFileTest, OpenFailuresGiveTheDosMessageAndThePlace) {
  put("plain", "");
  fs::create_directory("dir");
  struct Case {
    std::string name, message;
  } const cases[] = {
      {"sub/x", "Path not found"},        // no such directory
      {"plain/x", "Path not found"},      // a file where a directory should be
      {"dir", "Path/File access error"},  // a directory where the file should be
  };
  for (const Case& c : cases) {
    // The place tells the two openers apart: "sub/x" gives "Path not found in create sub/x" here
    // and "Path not found in open sub/x" below.
    EXPECT_EQ(failure([&] { DosFile::create(c.name); }), c.message + " in create " + c.name);
    EXPECT_EQ(failure([&] { DosFile::open_for_writing(c.name); }),
              c.message + " in open " + c.name);
  }
}

// The program's own files (the screen files, the record) never go through a symbolic link,
// wherever it leads: the link and what it names stay as they were. open_for_writing follows
// one, so that the user can send a file to /dev/null.
TEST_F(DosFileTest, CreateAndWholeFileRefuseALinkButOpenForWritingFollowsIt) {
  // Only users.txt is made, so the link to missing.txt dangles and following it would create that
  // file.
  put("users.txt", "the user's own");
  const struct {
    const char* what;
    std::function<void()> write;
    std::string failure;
  } cases[] = {
      {"create", [] { DosFile::create("link").write("logo"); },
       "Path/File access error in create link"},
      {"whole file",
       [] { DosFile::write_whole_file("link", "record", DosFile::Durability::synced); },
       "Path/File access error in create link"},
      {"open for writing", [] { DosFile::open_for_writing("link").write("+"); }, "no error"},
  };
  // The order of the cases matters: the one that follows links comes last, because it changes both
  // targets and the refusing cases expect them untouched.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* target : {"users.txt", "missing.txt"}) {
      fs::create_symlink(target, "link");
      EXPECT_EQ(failure_in_child(c.write), c.failure) << "a link to " << target;
      EXPECT_TRUE(fs::is_symlink("link"));
      // This removes the link and not its target. The name must be free again, since
      // create_symlink throws when it is taken.
      fs::remove("link");
    }
    if (c.failure != "no error") {
      EXPECT_EQ(contents("users.txt"), "the user's own");
      EXPECT_FALSE(fs::exists("missing.txt"));
    }
  }
  EXPECT_EQ(contents("users.txt"), "the user's own+");
  EXPECT_EQ(contents("missing.txt"), "+");
}

// Root may write anything: as root the cases run as another user.
TEST_F(DosFileTest, ReadOnlyPlacesGiveAccessError) {
  if (::geteuid() == 0 && vrx_testing::unprivileged_user() == nullptr) {
    GTEST_SKIP() << "root, and no user nobody to run the case as";
  }
  fs::permissions(".", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory("ro");
  // The write bit is missing for the owner too, so creating a file fails for an ordinary owner as
  // well as for the other user that root switches to.
  fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  put("kept.app", "earlier");
  // The bit goes only after put() has filled the file; an ordinary owner could not open it for
  // writing afterwards.
  fs::permissions("kept.app", fs::perms::owner_read | fs::perms::others_read);
  const auto as_user = [](const std::function<void()>& action) {
    return vrx_testing::in_child_without_root([&] { return failure(action); });
  };
  EXPECT_EQ(as_user([] { DosFile::create("ro/vrxansi.app"); }),
            "Path/File access error in create ro/vrxansi.app");
  EXPECT_EQ(as_user([] { DosFile::create("kept.app"); }),
            "Path/File access error in create kept.app");
  // A successful create would have emptied the file, so the refusal must come before any
  // truncation.
  EXPECT_EQ(contents("kept.app"), "earlier");
  EXPECT_FALSE(fs::exists("ro/vrxansi.app"));
}

TEST_F(DosFileTest, FileSizeLimitIsDiskFullAfterWritingWhatFits) {
  const std::string bytes(3000, 'x');
  const std::string result = failure_in_child([&] {
    // The default action of SIGXFSZ ends the process, so without handling in DosFile the child
    // would die before it could report an error.
    std::signal(SIGXFSZ, SIG_DFL);  // as a fresh process has it: DosFile must see to it
    // The hard limit drops as well, and an ordinary process cannot raise that again, which is why
    // this runs in a child.
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    DosFile file = DosFile::create("vrx2.ans");
    file.write(bytes);
  });
  // Of the 3000 bytes the first 1000 fit under the limit. Writing the remaining 2000 then fails
  // with EFBIG, which maps to "Disk full".
  EXPECT_EQ(result, "Disk full in write vrx2.ans");
  EXPECT_EQ(contents("vrx2.ans"), bytes.substr(0, 1000)) << "the short write was not retried";
}

TEST_F(DosFileTest, FullDeviceIsDiskFull) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  // /dev/full opens normally and fails writes with ENOSPC, so the place named is the write and not
  // the create.
  EXPECT_EQ(failure([] { DosFile::create("/dev/full").write_text("line\n"); }),
            "Disk full in write /dev/full");
}

TEST_F(DosFileTest, OpenFileLimitIsTooManyFiles) {
#if defined(__SANITIZE_ADDRESS__)
  // The undefined-behaviour sanitizer checks the caught error's type through a pipe of its
  // own, which the limit refuses: it would report a false type error.
  GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
  const std::string result = failure_in_child([] {
    // A limit of zero leaves descriptors that are already open usable, but the next open fails
    // with EMFILE.
    const rlimit limit{0, 0};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    DosFile::create("vrxprog.app");
  });
  EXPECT_EQ(result, "Too many files in create vrxprog.app");
}

TEST_F(DosFileTest, TextStreamWritesCrLfAndEachWriteReachesTheFileAtOnce) {
  DosFile file = DosFile::create("BRIVOLOX.TXT");
  file.write_text("Handle: a\n\n\nCity: b\r");
  // Three line feeds become three CR LF pairs, while the lone "\r" at the end passes unchanged.
  // Reading while `file` is still open shows that nothing waits in a buffer.
  EXPECT_EQ(contents("BRIVOLOX.TXT"), "Handle: a\r\n\r\n\r\nCity: b\r") << "before close";
  file.write("raw\n");
  file.close();
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(contents("BRIVOLOX.TXT"), "Handle: a\r\n\r\n\r\nCity: b\rraw\n")
      << "bytes pass unchanged; nothing is added at close";
}

TEST_F(DosFileTest, CreateEmptiesButOpenForWritingKeepsUntilEmpty) {
  put("made.ans", "earlier");
  DosFile made = DosFile::create("made.ans");
  EXPECT_EQ(contents("made.ans"), "");
  made.write("abc");
  made.empty();
  made.write("d");
  // Had the offset stayed at 3 after truncation, the file would hold three zero bytes before the
  // "d".
  EXPECT_EQ(contents("made.ans"), "d") << "after empty() writing starts at offset 0";

  put("kept.txt", "earlier");
  DosFile kept = DosFile::open_for_writing("kept.txt");
  EXPECT_EQ(contents("kept.txt"), "earlier");
  kept.write("+");
  // The "+" lands after the seven bytes already there; a write from offset 0 would have given
  // "+arlier".
  EXPECT_EQ(contents("kept.txt"), "earlier+");
  kept.empty();
  EXPECT_EQ(contents("kept.txt"), "");
  kept.write_text("new\n");
  EXPECT_EQ(contents("kept.txt"), "new\r\n");

  DosFile fresh = DosFile::open_for_writing("fresh.txt");
  EXPECT_TRUE(fs::exists("fresh.txt"));
}

TEST_F(DosFileTest, NewFilesTakeTheirModeFromTheUmask) {
  // The umask belongs to the whole process, so it is put back before the first ASSERT, which could
  // leave the test early.
  const mode_t old = ::umask(022);
  DosFile::create("a.ans");
  ::umask(0);
  DosFile::open_for_writing("b.ans");
  ::umask(old);
  struct stat a {};
  struct stat b {};
  ASSERT_EQ(::stat("a.ans", &a), 0);
  ASSERT_EQ(::stat("b.ans", &b), 0);
  // Both files ask for 0666: with mask 022 that leaves 0644, and with mask 0 it stays 0666.
  EXPECT_EQ(a.st_mode & 0777, 0644u);
  EXPECT_EQ(b.st_mode & 0777, 0666u);
}

TEST_F(DosFileTest, MovedFileKeepsItsDescriptor) {
  DosFile first = DosFile::create("m.app");
  DosFile second = std::move(first);
  // The moved-from object must hold no descriptor, or its destructor would close the one `second`
  // now owns.
  EXPECT_FALSE(first.is_open());
  second.write("x");
  DosFile third = DosFile::create("n.app");
  // `third` already has n.app open, so this covers assignment over an open file. Its "y" must
  // follow the "x" in m.app, and its name must change along with the descriptor.
  third = std::move(second);
  third.write("y");
  third.close();
  EXPECT_EQ(contents("m.app"), "xy");
  EXPECT_EQ(third.name(), "m.app");
}

// Every entry of the current directory and what it is: "name=bytes", "name/", "name|" (a
// FIFO) or "name->target", sorted.
std::vector<std::string> listing() {
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename();
    // Links are tested first because the other checks follow them: a link to a directory would
    // otherwise be listed as a directory.
    if (entry.is_symlink()) {
      entries.push_back(name + "->" + fs::read_symlink(entry.path()).string());
    } else if (entry.is_directory()) {
      entries.push_back(name + "/");
    } else if (entry.is_fifo()) {
      // A FIFO must not reach the last branch, where opening it for reading would block until a
      // writer came.
      entries.push_back(name + "|");
    } else {
      entries.push_back(name + "=" + contents(name));
    }
  }
  // Directory iteration has no specified order, so the entries are sorted to make two listings
  // comparable.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Whatever stands beside the file, only the file changes, and it stays a regular file.
TEST_F(DosFileTest, WholeFileReplacesTheFileAndNothingBesideIt) {
  const std::string earlier = "an earlier record\r\n";
  // At 300 bytes the record is longer than the 100-byte limit of the last case, so that write
  // stops part-way.
  const std::string record(300, 'r');
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::optional<rlim_t> size_limit;  // a write that fails part-way
    std::string failure;
  } const cases[] = {
      {"nothing", [] {}, {}, "no error"},
      {"the user's own file of the first name tried",
       [] { put("vrxansi.app.new", "the user's own"); },
       {},
       "no error"},
      {"a directory of that name", [] { fs::create_directory("vrxansi.app.new"); }, {}, "no error"},
      {"a link of that name to the file",
       [] { fs::create_symlink("vrxansi.app", "vrxansi.app.new"); },
       {},
       "no error"},
      {"a link of that name to nothing",
       [] { fs::create_symlink("planted", "vrxansi.app.new"); },
       {},
       "no error"},
      {"a write that fails part-way", [] {}, 100, "Disk full in write vrxansi.app"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    put("vrxansi.app", earlier);
    c.plant();
    // Taken after planting and before the write, so a leftover temporary, a changed neighbour or a
    // "planted" file made through the dangling link shows up as a difference.
    std::vector<std::string> expected = listing();
    const std::string result = failure_in_child([&] {
      if (c.size_limit) {
        const rlimit limit{*c.size_limit, *c.size_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      DosFile::write_whole_file("vrxansi.app", record, DosFile::Durability::synced);
    });
    EXPECT_EQ(result, c.failure);
    if (result == "no error") {
      // Only a successful case expects the new bytes; after a failure the snapshot stands as
      // taken, with the earlier record in it.
      std::replace(expected.begin(), expected.end(), "vrxansi.app=" + earlier,
                   "vrxansi.app=" + record);
    }
    EXPECT_EQ(listing(), expected);
    // symlink_status does not follow links, so a link left at the name fails this even if it leads
    // to a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("vrxansi.app")));
  }
}

TEST_F(DosFileTest, WholeFileKeepsTheEarlierFilesPermissions) {
  // Under this mask a new file gets 0644, so 0600 on kept.app can only have come from the earlier
  // file.
  const mode_t old = ::umask(022);
  put("kept.app", "earlier");
  ::chmod("kept.app", 0600);
  DosFile::write_whole_file("kept.app", "new", DosFile::Durability::synced);
  DosFile::write_whole_file("fresh.app", "new", DosFile::Durability::synced);
  ::umask(old);
  struct stat kept {};
  struct stat fresh {};
  ASSERT_EQ(::stat("kept.app", &kept), 0);
  ASSERT_EQ(::stat("fresh.app", &fresh), 0);
  EXPECT_EQ(kept.st_mode & 0777, 0600u);
  EXPECT_EQ(fresh.st_mode & 0777, 0644u) << "a new file as a plain create makes it";
  EXPECT_EQ(contents("kept.app"), "new");
}

// A FIFO with nobody reading is in the way like a directory, at once; one with a reader
// takes the writes, and emptying it (or a device) is no failure.
TEST_F(DosFileTest, AFifoWithNoReaderIsAnAccessErrorNotAWait) {
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  const struct {
    const char* opener;
    std::function<void()> open;
  } openers[] = {
      {"create", [] { DosFile::create("fifo"); }},
      {"open", [] { DosFile::open_for_writing("fifo"); }},
      {"create", [] { DosFile::write_whole_file("fifo", "record", DosFile::Durability::synced); }},
  };
  for (const auto& o : openers) {
    // A whole-file write reports a refused name as a create, so two of the entries share that
    // word.
    EXPECT_EQ(failure_in_child(o.open),
              std::string("Path/File access error in ") + o.opener + " fifo");
  }
  EXPECT_EQ(listing(), std::vector<std::string>{"fifo|"}) << "the FIFO stays as it was";
}

TEST_F(DosFileTest, ADeviceOrAFifoWithAReaderTakesTheWritesAndIsNotEmptied) {
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  // A non-blocking open for reading succeeds without a writer, and while this end stays open the
  // non-blocking opens for writing find a reader.
  const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  fs::create_symlink("/dev/null", "null");
  for (const char* name : {"fifo", "null"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(failure([&] {
                DosFile file = DosFile::open_for_writing(name);
                file.empty();
                file.write_text("Handle: a\n");
                file.close();
                // "null" is left out because it is a symbolic link, which write_whole_file
                // refuses.
                if (std::string_view(name) == "fifo")
                  DosFile::write_whole_file(name, "record", DosFile::Durability::synced);
              }),
              "no error");
  }
  char buffer[64];
  // The pipe keeps the bytes after each writer closes, so one read collects both writes: 11 bytes
  // of text and 6 of record, well within the buffer.
  const ssize_t n = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  // A failed read returns -1, which would turn into a huge length when cast; the max makes it an
  // empty string.
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0))),
            "Handle: a\r\nrecord");
  EXPECT_EQ(listing(), (std::vector<std::string>{"fifo|", "null->/dev/null"}));
}

TEST(DosMessage, MapsErrnoToTheDosWording) {
  struct Case {
    std::string message;
    std::vector<int> errno_values;
  } const cases[] = {
      {"Path not found", {ENOENT, ENOTDIR}},
      {"Path/File access error", {EACCES, EPERM, EROFS, EISDIR, EEXIST, ETXTBSY}},
      {"Too many files", {EMFILE, ENFILE}},
      {"Disk full", {ENOSPC, EFBIG, EDQUOT}},
      {"Disk not ready", {ENXIO, ENODEV, ENOMEDIUM}},
      {"Device I/O error", {EIO}},
      {"Out of memory", {ENOMEM}},
      {"Illegal function call", {EBADF, EINVAL, 0}},
  };
  // ENXIO reads "Disk not ready" in this table, yet opening a FIFO without a reader reports an
  // access error, so the openers do not pass that errno through this mapping unchanged.
  for (const Case& c : cases) {
    for (const int e : c.errno_values) EXPECT_EQ(dos_message(e), c.message) << "errno " << e;
  }
}

}  // namespace
}  // namespace console::dos
