// Soak: whole runs of the package on random key streams (printable and high bytes, control
// bytes, extended keys, Enter and Q often) for a bounded time. No run may crash or hang;
// each ends with status 1 (declined or complete) or where its keys run out (66), and
// BRIVOLOX.TXT holds its six blocks when the run was complete, a prefix of them otherwise.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "package/test_support.h"
#include "tests/random_keys.h"
#include "tests/well_formed.h"

namespace package {
namespace {

using Clock = std::chrono::steady_clock;
using testing::read_file;

// Start values 1 to kSeeds: the same runs on every machine, fast or slow.
constexpr std::uint32_t kSeeds = 150;
constexpr const char* kFile = "BRIVOLOX.TXT";

// Mostly a continuing applicant; then whatever comes, with Enter (which ends every answer
// and picks the mailer) and the flag list's Q well represented.
std::string key_stream(random_keys::Source& r) {
  std::string keys = r.chance(95) ? "y" : r.any_dos_key();
  const int count = r.between(10, 500);
  for (int i = 0; i < count; ++i) {
    const int c = r.below(100);
    if (c < 65) {
      keys += r.any_dos_key();
    } else if (c < 90) {
      keys += "\r";
    } else if (c < 93) {
      keys += r.chance(50) ? "q" : "Q";
    } else {
      keys += "\n";  // a line feed typed into an answer splits its line on disk
    }
  }
  return keys;
}

class PackageSoak : public testing::InTempDir {};

TEST_F(PackageSoak, RandomKeysNeverCrashHangOrLeaveABadFile) {
  int runs = 0, declined = 0, complete = 0;
  const auto start = Clock::now();
  for (std::uint32_t value = 1; value <= kSeeds && !HasFailure(); ++value) {
    std::remove(kFile);
    random_keys::Source r(value);
    const std::string keys = key_stream(r);
    SCOPED_TRACE("start value " + std::to_string(value) + ", keys " + random_keys::printable(keys));

    console::ScriptedHost host;
    console::Millis at{0};
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (r.chance(30)) ++at;
      host.type_at(at, std::string_view(keys).substr(i, 1));
    }
    const int status = console::dos::run_program(host, {}, &run);
    ++runs;
    const std::string file = read_file(kFile);
    const bool no = keys[0] == 'n' || keys[0] == 'N';
    if (status == 1 && no) {
      ++declined;
      EXPECT_EQ(file, "") << "declined";
    } else if (status == 1) {
      ++complete;
      EXPECT_TRUE(well_formed::brivolox_text(file, true)) << file;
      EXPECT_FALSE(host.last_page().cursor().visible) << "ended on the ending screen";
    } else {
      ASSERT_EQ(status, console::kInputEndedStatus);
      EXPECT_FALSE(no);
      EXPECT_TRUE(well_formed::brivolox_text(file, false)) << file;
    }
  }
  std::printf("%d runs in %.1f s: %d declined, %d complete\n", runs,
              std::chrono::duration<double>(Clock::now() - start).count(), declined, complete);
  EXPECT_GT(complete, 0) << "the streams reach the end of the questionnaire";
}

// The check the soak relies on finds what the file's form forbids.
TEST(PackageSoakCheck, TheFileCheckRefusesWhatTheFormForbids) {
  const std::string whole =
      "Personal/General Info\r\n---------------------\r\nHandle: Night Owl\r\n"
      "Real Name: Jane\r\nRoe\r\nPhone: 555-0123\r\nTime to Call: \r\nCollect: \r\r\n"
      "\r\nLocation Info\r\n-------------\r\nCity: Springfield\r\nState: OH\r\nZip: 12345\r\n"
      "\r\nBBS Info\r\n--------\r\nName: The Owl's Nest\r\nPhone: 555-0199\r\n"
      "Software: OwlBoard 2.1\r\n"
      "\r\nMailer/Nodelist Info\r\n--------------------\r\nMailer: XA, CM\r\n"
      "Nodelist Flags: V32b V42b V32b \r\n"
      "\r\nUser References\r\n---------------\r\n1st: Red Fox\r\n2nd: Blue Jay\r\n3rd: \r\n"
      "\r\nBBS References\r\n--------------\r\n1st: The Den\r\n2nd: Fox Hole\r\n"
      "3rd: Jay's Perch\r\n";
  EXPECT_TRUE(well_formed::brivolox_text(whole, true));
  for (std::size_t n = 0; n < whole.size(); ++n) {
    ASSERT_TRUE(well_formed::brivolox_text(whole.substr(0, n), false)) << n;
    ASSERT_FALSE(well_formed::brivolox_text(whole.substr(0, n), true)) << n;
  }
  const auto changed = [&](std::string_view from, std::string_view to) {
    std::string s = whole;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const struct {
    const char* what;
    std::string file;
  } bad[] = {
      {"a handle of 16 characters", changed("Night Owl", "Night Owl Abcdef")},
      {"a lower-case collect key", changed("Collect: \r", "Collect: y")},
      {"a flag the list lacks", changed("V42b ", "V99 ")},
      {"a mailer flag without its comma", changed("XA, CM", "XACM")},
      {"a bare carriage return in an answer", changed("Jane\r\nRoe", "Jane\rRoe")},
      {"a block missing", changed("\r\nLocation Info\r\n-------------\r\n", "")},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(well_formed::brivolox_text(b.file, true)) << b.what;
    EXPECT_FALSE(well_formed::brivolox_text(b.file, false)) << b.what;
  }
  // Whole files end with their last answer's line.
  EXPECT_FALSE(well_formed::brivolox_text(whole + "x", true));
}

}  // namespace
}  // namespace package
