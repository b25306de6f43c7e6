// The application record's bytes and its safe replacement of an earlier record.
#include "generator/record.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/dos_error.h"
#include "tests/scratch_dir.h"
#include "tests/without_root.h"

namespace generator {
namespace {

// A label of either box: the name between two bars, then one space.
std::string label(std::string_view name) { return "\xB3" + std::string(name) + "\xB3 "; }

std::string dashes(int n) { return std::string(static_cast<std::size_t>(n), '\xC4'); }

// The worked example with every answer empty, line by line as the format table gives it.
std::string empty_artist_record() {
  // Each rule is 79 characters (1+15+1+62 or 1+21+1+56), 81 with its line end. An empty row is
  // 18+2 = 20 bytes in the first box and 24+2 = 26 in the second, so the whole is 4*81 + 9*20 +
  // 7*26 = 686.
  const std::string lines[20] = {
      "\xDA" + dashes(15) + "\xC2" + dashes(62),
      label("Alias          "),
      label("Name           "),
      label("Age            "),
      label("Voice Phone    "),
      label("Data Phone     "),
      label("Computer Type  "),
      label("Modem          "),
      label("Hard           "),
      label("Groups         "),
      "\xC0" + dashes(15) + "\xC1" + dashes(62),
      "\xDA" + dashes(21) + "\xC2" + dashes(56),
      label("# of ansi's per week "),
      label("Years Drawing Ansi   "),
      label("References          1"),
      label("                    2"),
      label("Best Boards Called  1"),
      label("                    2"),
      label("What they draw       "),
      "\xC0" + dashes(21) + "\xC1" + dashes(56),
  };
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  return file;
}

// Index 0 of both lists is unused, which leaves nine answers for the first box and seven for the
// second.
const std::vector<std::string> kNoGeneral(10), kNoInterest(8);

TEST(ApplicationRecord, EmptyAnswersGiveThe686ByteExample) {
  const std::string record = application_record(Interest::ansi_artist, kNoGeneral, kNoInterest);
  EXPECT_EQ(record.size(), 686u);
  EXPECT_EQ(record, empty_artist_record());
}

TEST(ApplicationRecord, AnswersFollowTheirLabelsAsGiven) {
  std::vector<std::string> general(10), interest(8);
  for (int i = 1; i <= 9; ++i) general[i] = "g" + std::to_string(i);
  // The blanks around these answers would show any trimming: the first must come out as one space,
  // i1 and two spaces.
  for (int j = 1; j <= 7; ++j) interest[j] = " i" + std::to_string(j) + "  ";
  const std::string record = application_record(Interest::courier, general, interest);
  // Including the line ends on both sides makes the search match a whole row, so a shifted label
  // or extra text after the answer fails.
  EXPECT_NE(record.find("\r\n" + label("Computer Type  ") + "g6\r\n"), std::string::npos);
  EXPECT_NE(record.find("\r\n" + label("Able to call LD      ") + " i1  \r\n"), std::string::npos);
  EXPECT_NE(record.find("\r\n" + label("                    3") + " i7  \r\n"), std::string::npos);
}

TEST(ApplicationRecord, FileNames) {
  EXPECT_EQ(record_file_name(Interest::ansi_artist), "vrxansi.app");
  EXPECT_EQ(record_file_name(Interest::programmer), "vrxprog.app");
  EXPECT_EQ(record_file_name(Interest::courier), "vrxcour.app");
  EXPECT_EQ(record_file_name(Interest::distribution), "vrxdist.app");
}

class RecordFile : public ::testing::Test {
 protected:
  // Runs after scratch_ is constructed, so the relative name lands in the scratch directory. The
  // temporary stream closes at the end of the statement, which hands over the bytes before the
  // test body starts.
  void SetUp() override { std::ofstream("vrxansi.app", std::ios::binary) << kEarlier; }
  static std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Names in the directory besides the earlier record.
  static std::vector<std::string> others() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      if (entry.path().filename() != "vrxansi.app") names.push_back(entry.path().filename());
    }
    // directory_iterator gives no fixed order, so comparing this list with a literal is reliable
    // only for up to one name.
    return names;
  }

  static constexpr std::string_view kEarlier = "an earlier record\r\n";

 private:
  vrx_testing::ScratchDir scratch_{"record_test", vrx_testing::ScratchDir::Enter::yes};
};

TEST_F(RecordFile, ReplacesAnEarlierRecordAndLeavesOtherInterestsAlone) {
  std::ofstream("vrxprog.app", std::ios::binary) << "programmer's";
  write_application_record(Interest::ansi_artist, kNoGeneral, kNoInterest);
  EXPECT_EQ(read("vrxansi.app"), empty_artist_record());
  EXPECT_EQ(read("vrxprog.app"), "programmer's");
  EXPECT_EQ(others(), std::vector<std::string>{"vrxprog.app"});
}

// A user's own earlier record made read-only, in a directory the user may write: the rename
// alone would be allowed, but the record may not be written.
TEST_F(RecordFile, ARecordNameTheUserMayNotWriteIsAnAccessErrorThatKeepsTheEarlierRecord) {
  const passwd* nobody = vrx_testing::unprivileged_user();
  // Root passes permission checks whatever the mode bits say, so the file is handed to the
  // unprivileged user and the directory opened to all before the child gives up root.
  if (geteuid() == 0) {
    if (nobody == nullptr) GTEST_SKIP() << "root, and no user nobody to run the case as";
    ASSERT_EQ(chown("vrxansi.app", nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chmod(".", 0777), 0);
  }
  ASSERT_EQ(chmod("vrxansi.app", 0444), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child reports through its exit status, and _exit ends it without running the test
    // framework's or the fixture's clean-up, which belongs to the parent.
    if (!vrx_testing::without_root()) _exit(4);
    try {
      write_application_record(Interest::ansi_artist, kNoGeneral, kNoInterest);
    } catch (const console::DosError& error) {
      _exit(std::string(error.what()) == "Path/File access error in create vrxansi.app" ? 0 : 2);
    }
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WEXITSTATUS means something only after a normal exit, so a child killed by a signal stops the
  // test here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: another report, 3: no error, 4: still root";
  EXPECT_EQ(read("vrxansi.app"), kEarlier);
  struct stat st {};
  ASSERT_EQ(stat("vrxansi.app", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_TRUE(others().empty());
}

// A full disk, played by a file size limit in a child process: the write fails part-way.
TEST_F(RecordFile, AFailedWriteKeepsTheEarlierRecordAndLeavesNoPartialOne) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ would kill the process at the limit; with the signal ignored, the write
    // fails with EFBIG instead and the child lives to report it.
    signal(SIGXFSZ, SIG_IGN);
    // 100 bytes is well under the 686 of the empty record, so the write cannot complete. The limit
    // holds in the child alone.
    const rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      write_application_record(Interest::ansi_artist, kNoGeneral, kNoInterest);
    } catch (const console::DosError& error) {
      _exit(error.message() == "Disk full" ? 0 : 2);
    }
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: another message, 3: no error";
  EXPECT_EQ(read("vrxansi.app"), kEarlier);
  EXPECT_TRUE(others().empty());
}

}  // namespace
}  // namespace generator
