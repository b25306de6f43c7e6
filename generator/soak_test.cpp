// Soak: whole runs of the generator on random key streams (printable and high bytes,
// control bytes, extended keys, now and then a menu answer or Ctrl+F10) for a bounded
// time. No run may crash or hang; a run ends normally (status 0) or where its keys run out
// (status 66), and whatever it leaves on disk has its laid-down form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "core/scripted_host.h"
#include "dos/run.h"
#include "generator/flow.h"
#include "generator/record.h"
#include "generator/screens.h"
#include "tests/random_keys.h"
#include "tests/well_formed.h"

namespace generator {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Start values 1 to kSeeds: the same runs on every machine, fast or slow.
constexpr std::uint32_t kSeeds = 1000;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A key stream that wanders through the whole program: past the prompts, into the menu's
// answer line and through both pages of the editor, with the keys each of them knows
// well represented.
std::string key_stream(random_keys::Source& r) {
  static const std::vector<std::string> kAnswers = {"1\r",   "2\r",     "3\r",   "4\r",
                                                    " 2 \r", "\"3\"\r", "1,2\r", "02\r"};
  std::string keys;
  const int count = r.between(10, 400);
  for (int i = 0; i < count; ++i) {
    const int c = r.below(1000);
    if (c < 600) {
      keys += r.any_dos_key();
    } else if (c < 780) {
      keys += "\r";
    } else if (c < 860) {
      keys += r.pick(kAnswers);
    } else if (c < 900) {
      keys += std::string(console::keys::ctrl_f10);
    } else if (c < 910) {
      keys += "\x1b";
    } else if (c < 913) {
      keys += r.chance(50) ? "q\r" : "Q\r";
    } else {
      keys += std::string(console::keys::insert);
    }
  }
  return keys;
}

TEST(GeneratorSoak, RandomKeysNeverCrashHangOrLeaveABadFile) {
  const fs::path home = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("generator_soak_" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  const std::set<std::string> kScreens = {"vrxlogo.ans", "vrx2.ans", "vrx3.ans"};
  const std::set<std::string> kRecords = {"vrxansi.app", "vrxprog.app", "vrxcour.app",
                                          "vrxdist.app"};

  int runs = 0, finished = 0, records = 0;
  const auto start = Clock::now();
  for (std::uint32_t value = 1; value <= kSeeds && !HasFailure(); ++value) {
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    random_keys::Source r(value);
    const std::string keys = key_stream(r);
    SCOPED_TRACE("start value " + std::to_string(value) + ", keys " + random_keys::printable(keys));

    console::ScriptedHost host;
    console::Millis at{0};
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (r.chance(30)) ++at;  // now and then a key that waits to be read, else typed ahead
      host.type_at(at, std::string_view(keys).substr(i, 1));
    }
    const int status = console::dos::run_program(host, {}, &run);
    ++runs;
    ASSERT_TRUE(status == 0 || status == console::kInputEndedStatus) << "status " << status;
    finished += status == 0;

    int records_here = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (kRecords.count(name)) {
        ++records_here;
        EXPECT_TRUE(well_formed::application_record(name, read(entry.path()))) << name;
      } else if (kScreens.count(name)) {
        EXPECT_NE(status, 0) << name << " left after a normal end";
        const ScreenFile screen = name == "vrxlogo.ans" ? ScreenFile::logo
                                  : name == "vrx2.ans"  ? ScreenFile::information
                                                        : ScreenFile::closing;
        EXPECT_EQ(read(entry.path()), screen_file_bytes(screen)) << name;
      } else {
        ADD_FAILURE() << "an unexpected file: " << name;
      }
    }
    EXPECT_LE(records_here, 1);
    records += records_here;
  }
  fs::current_path(home);
  fs::remove_all(dir);
  std::printf("%d runs in %.1f s: %d ended normally, %d wrote a record\n", runs,
              std::chrono::duration<double>(Clock::now() - start).count(), finished, records);
  // The streams reach the end of the program, not only its first screens.
  EXPECT_GT(records, 0);
}

// The check the soak relies on finds what the record's form forbids.
TEST(GeneratorSoak, TheRecordCheckRefusesWhatTheFormForbids) {
  std::vector<std::string> general(10), interest(8);
  general[1] = "Zed";
  interest[2] = "3-4";
  const std::string good = application_record(Interest::courier, general, interest);
  EXPECT_TRUE(well_formed::application_record("vrxcour.app", good));
  EXPECT_FALSE(well_formed::application_record("vrxansi.app", good)) << "another interest";

  const auto with = [&](std::size_t page, std::size_t i, std::string answer) {
    (page == 1 ? general : interest)[i] = std::move(answer);
    std::string record = application_record(Interest::courier, general, interest);
    general[i] = i == 1 ? "Zed" : "";
    interest[i] = i == 2 ? "3-4" : "";
    return record;
  };
  EXPECT_FALSE(well_formed::application_record("vrxcour.app", with(1, 3, "1x")))
      << "a letter in the birthdate";
  EXPECT_FALSE(well_formed::application_record("vrxcour.app", with(2, 2, "12 ")))
      << "a trailing space on a finished page";
  EXPECT_FALSE(well_formed::application_record("vrxcour.app", with(1, 6, std::string(46, 'x'))))
      << "longer than its field";
  EXPECT_FALSE(well_formed::application_record("vrxcour.app", with(2, 5, "tab\there")))
      << "a control byte";
  EXPECT_FALSE(well_formed::application_record("vrxcour.app", good + "\r\n")) << "21 lines";
  EXPECT_FALSE(well_formed::application_record("vrxcour.app", good.substr(0, good.size() - 1)));
  // Left with Esc: every answer of the page padded to the field's width.
  for (std::size_t i = 1; i <= 9; ++i) general[i].resize(45, ' ');
  EXPECT_TRUE(well_formed::application_record(
      "vrxcour.app", application_record(Interest::courier, general, interest)));
}

}  // namespace
}  // namespace generator
