// Shared pieces of the package tests: a temporary working directory per test, file
// reading, whole runs on the scripted host, and a console with package state for driving
// single operations.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "core/scripted_host.h"
#include "dos/run.h"
#include "package/package.h"
#include "package/state.h"
#include "tests/scratch_dir.h"

namespace package::testing {

// Runs each test in a fresh temporary directory, the package's current directory.
class InTempDir : public ::testing::Test {
 private:
  vrx_testing::ScratchDir scratch_{"brivolox", vrx_testing::ScratchDir::Enter::yes};
};

inline std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// Joins key strings (string_view has no +).
inline std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

// A whole run of the program with `keys` typed ahead; returns the exit status.
inline int run_with_keys(console::ScriptedHost& host, std::string_view keys) {
  host.type(keys);
  return console::dos::run_program(host, {}, &package::run);
}

// A console showing the background, with the package state on it, for single operations.
struct Bench {
  Bench() { con.show_stored_screen(s.INTRO); }
  console::ScriptedHost host;
  console::Console con{host};
  State s{con};

  const console::Screen& screen() const { return con.screen(); }
};

// The text the program writes for `text` in a text stream: "\n" as CR LF.
inline std::string on_disk(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace package::testing
