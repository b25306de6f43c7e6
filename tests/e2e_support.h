// Pieces shared by the fault, signal, injection and soak tests of the built programs: a
// working directory per test (optionally a small tmpfs of its own), the programs started
// under resource limits, the well-known points of each program's run, and screen searches.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "pty_harness.h"
#include "scratch_dir.h"
#include "screen_marks.h"

namespace e2e::support {

namespace fs = std::filesystem;

// Whether this build has the sanitizers (the project turns address and undefined on
// together). The undefined-behaviour sanitizer checks an object's type through a pipe of
// its own, so a program with no descriptor to spare stops with a false type error there
// instead of giving its own report: runs under a descriptor limit need a plain build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A built program of this build, by name.
inline std::string program_path(std::string_view name) {
  return std::string(VRX_BIN_DIR) + "/" + std::string(name);
}

// True when the machine has util-linux's prlimit, which sets limits on the program it
// starts and then becomes that program (same process, so signals reach it directly).
inline bool have_prlimit() { return ::access("/usr/bin/prlimit", X_OK) == 0; }

// Options that start `program` under `limits` ("--fsize=150", "--nofile=5").
inline PtyOptions limited(std::string_view program, const fs::path& cwd,
                          std::vector<std::string> limits) {
  PtyOptions o{.program = "/usr/bin/prlimit", .cwd = cwd.string()};
  o.args = std::move(limits);
  o.args.push_back("--");
  o.args.push_back(program_path(program));
  return o;
}

// A fresh empty directory, removed with everything in it afterwards.
using TempDir = vrx_testing::ScratchDir;

// A small tmpfs mounted on a fresh directory in a mount namespace private to this test
// process (and the programs it starts): a disk that really fills up and that can be made
// read-only, which faults for root too. `available()` is false where the namespace or the
// mount is refused (no privilege); `why()` says what failed.
class PrivateDisk {
 public:
  explicit PrivateDisk(std::size_t bytes) : dir_("disk") {
    if (::unshare(CLONE_NEWNS) != 0) {
      why_ = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
      return;
    }
    // Nothing mounted here may reach the rest of the machine.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why_ = std::string("making / private: ") + std::strerror(errno);
      return;
    }
    const std::string size = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, size.c_str()) != 0) {
      why_ = std::string("mounting a tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~PrivateDisk() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  PrivateDisk(const PrivateDisk&) = delete;
  PrivateDisk& operator=(const PrivateDisk&) = delete;

  bool available() const { return mounted_; }
  const std::string& why() const { return why_; }
  const fs::path& path() const { return dir_.path(); }

  // Fills what is left of the disk with one file.
  testing::AssertionResult fill() const {
    std::ofstream out(dir_.path() / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    for (int i = 0; i < 1 << 20 && out.write(block.data(), block.size()); ++i) {
    }
    return out ? testing::AssertionFailure() << "the disk never filled"
               : testing::AssertionSuccess();
  }
  // Remounts the disk read-only (refused while a file on it is open for writing).
  testing::AssertionResult make_read_only() const {
    if (::mount(nullptr, dir_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      return testing::AssertionFailure() << "remount read-only: " << std::strerror(errno);
    }
    return testing::AssertionSuccess();
  }

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

// The row that shows `utf8` anywhere on it, or 0.
inline int row_with(const Pty& p, std::string_view utf8) {
  for (int row = 1; row <= p.screen().rows(); ++row) {
    if (p.row_text(row).find(utf8) != std::string::npos) return row;
  }
  return 0;
}

inline testing::AssertionResult wait_for_anywhere(Pty& p, std::string_view utf8,
                                                  Millis timeout = kDefaultTimeout) {
  return p.wait_until([&] { return row_with(p, utf8) != 0; },
                      "\"" + std::string(utf8) + "\" anywhere on the screen", timeout);
}

// Until the cursor stands at (column, row): the host places it last in a frame, so the
// frame has arrived whole.
inline testing::AssertionResult settled(Pty& p, int column, int row) {
  return p.wait_until([&] { return p.cursor().column == column && p.cursor().row == row; },
                      "the cursor at " + std::to_string(column) + "," + std::to_string(row));
}

// Points of a vrxapp run, each reached from the one before with real keys.
namespace vrxapp {
inline const std::string kPrompt = "\u25A0 Press Return \u25A0";
inline const std::string kMenuQuestion = "Choose You Interest: [Q/Quit]? ";
inline const std::string kReport = "Hit any key to return to system";

inline testing::AssertionResult at_logo_prompt(Pty& p) { return p.wait_for_text(32, 24, kPrompt); }
inline testing::AssertionResult at_information_prompt(Pty& p) {
  if (auto r = at_logo_prompt(p); !r) return r;
  p.send(key::enter);
  if (auto r = p.wait_for_text(4, 13, "Please upload this to Zandervale"); !r) return r;
  return p.wait_for_text(32, 24, kPrompt);
}
inline testing::AssertionResult at_menu(Pty& p) {
  if (auto r = at_information_prompt(p); !r) return r;
  p.send(key::enter);
  return p.wait_for_text(1, 12, kMenuQuestion);
}
// The general page of the artist's questionnaire, the cursor in its first field.
inline testing::AssertionResult at_general_page(Pty& p) {
  if (auto r = at_menu(p); !r) return r;
  p.send("1\r");
  if (auto r = p.wait_for_text(1, 13, " \u2261 Your Previous Group Affil's  :"); !r) return r;
  return settled(p, 34, 5);
}
inline testing::AssertionResult at_interest_page(Pty& p) {
  if (auto r = at_general_page(p); !r) return r;
  p.send(key::ctrl_f10);
  if (auto r = p.wait_for_text(1, 22, " \u2261 What You Like to draw        :"); !r) return r;
  return settled(p, 34, 16);
}
inline testing::AssertionResult at_closing_prompt(Pty& p) {
  p.send(key::ctrl_f10);
  if (auto r = p.wait_for_text(27, 15, "Screen Property of VRX 1993"); !r) return r;
  return p.wait_for_text(32, 24, kPrompt);
}
}  // namespace vrxapp

// Points of a brivolox run.
namespace brivolox {
inline const std::string kFile = "BRIVOLOX.TXT";
inline const std::string kHeading = "Personal/General Info\r\n---------------------\r\n";

inline testing::AssertionResult at_welcome(Pty& p) {
  if (auto r = p.wait_for_text(screen_marks::kWelcomeColumn, screen_marks::kWelcomeRow,
                               screen_marks::kWelcomeQuestion);
      !r)
    return r;
  return settled(p, 58, 12);
}
inline testing::AssertionResult at_handle(Pty& p) {
  if (auto r = at_welcome(p); !r) return r;
  p.send("y");
  if (auto r = p.wait_for_text(26, 7, "What is your handle/alias?"); !r) return r;
  return settled(p, 31, 9);
}
}  // namespace brivolox

}  // namespace e2e::support
