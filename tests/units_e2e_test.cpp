// The telnet services' systemd units: how systemd rates their confinement, and a real
// session of each program, traced by strace, that stays inside what the units allow (the
// system calls of their filter, sockets of AF_UNIX only, no memory both writable and
// executable) and still names its directory from the caller's address.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board_load.h"
#include "package/worked_example.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using board_load::Millis;

std::string bin(const char* program) { return std::string(VRX_BIN_DIR) + "/" + program; }
fs::path unit(const std::string& name) { return fs::path(VRX_DIST_DIR) / name; }

// Standard output and error of a shell command, and its exit status.
std::pair<std::string, int> run(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return {"", -1};
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The value of `key` in a unit file's text ("" when absent).
std::string setting(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string line, value;
  while (std::getline(in, line)) {
    if (line.rfind(key + "=", 0) == 0) value = line.substr(key.size() + 1);
  }
  return value;
}

// The system calls of a systemd filter such as "@system-service ~@privileged @resources":
// groups expanded as `systemd-analyze syscall-filter` lists them.
std::set<std::string> allowed_calls(const std::string& allow, const std::string& deny) {
  std::map<std::string, std::vector<std::string>> groups;
  std::istringstream in(run("systemd-analyze syscall-filter").first);
  std::string line, group;
  while (std::getline(in, line)) {
    if (line.rfind('@', 0) == 0) {
      group = line;
    } else if (const auto at = line.find_first_not_of(' ');
               at != std::string::npos && !group.empty() && line[at] != '#') {
      groups[group].push_back(line.substr(at));
    } else if (line.empty()) {
      group.clear();
    }
  }
  std::set<std::string> calls;
  const auto expand = [&](const std::string& list, bool add) {
    std::vector<std::string> todo;
    std::istringstream words(list);
    for (std::string w; words >> w;) todo.push_back(w);
    std::set<std::string> seen;
    while (!todo.empty()) {
      const std::string w = todo.back();
      todo.pop_back();
      if (!seen.insert(w).second) continue;
      if (w.rfind('@', 0) == 0) {
        for (const std::string& m : groups[w]) todo.push_back(m);
      } else if (add) {
        calls.insert(w);
      } else {
        calls.erase(w);
      }
    }
  };
  expand(allow, true);
  expand(deny, false);
  return calls;
}

class UnitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/bin/systemd-analyze", X_OK) != 0 || ::access("/usr/bin/strace", X_OK) != 0) {
      GTEST_FAIL() << "needs systemd-analyze and strace (Debian's systemd and strace, which make "
                      "test installs)";
    }
  }
};

TEST_F(UnitsTest, SystemdRatesTheServicesConfined) {
  for (const char* program : {"vrxapp", "brivolox"}) {
    SCOPED_TRACE(program);
    const std::string service = "vrxpack-" + std::string(program) + "@.service";
    const auto [out, status] = run("cd '" + std::string(VRX_DIST_DIR) +
                                   "' && systemd-analyze security --offline=yes " + service);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("Unknown"), std::string::npos) << out;  // a misspelt setting
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(out, m, std::regex("Overall exposure level for [^:]*: ([0-9.]+)")))
        << out;
    EXPECT_LE(std::stod(m[1]), 1.0) << out;
  }
}

TEST_F(UnitsTest, ASessionStaysWithinWhatTheUnitsAllow) {
  for (const char* program : {"brivolox", "vrxapp"}) {
    SCOPED_TRACE(program);
    const std::string text = read(unit("vrxpack-" + std::string(program) + "@.service"));
    ASSERT_EQ(setting(text, "RestrictAddressFamilies"), "AF_UNIX");
    ASSERT_EQ(setting(text, "MemoryDenyWriteExecute"), "yes");
    // The allow list is the first SystemCallFilter line, the deny list (~) the second.
    std::string allow, deny;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("SystemCallFilter=~", 0) == 0) {
        deny += " " + line.substr(18);
      } else if (line.rfind("SystemCallFilter=", 0) == 0) {
        allow += " " + line.substr(17);
      }
    }
    ASSERT_FALSE(allow.empty());
    const std::set<std::string> allowed = allowed_calls(allow, deny);
    ASSERT_GT(allowed.size(), 100u);

    vrx_testing::ScratchDir dir("units_e2e");
    const fs::path trace = dir / "trace";
    const fs::path spool = dir / "apps";
    // As the service starts it: --telnet --spool, the connection on standard input and output.
    board_load::Server server(
        board_load::Server::Kind::own_inetd, "/usr/bin/strace",
        {"-f", "-qq", "-o", trace.string(), bin(program), "--telnet", "--spool", spool.string()});
    ASSERT_TRUE(server.ready());
    const board_load::Program p =
        std::string(program) == "vrxapp" ? board_load::vrxapp() : board_load::brivolox();
    board_load::LoadOptions options;
    options.callers = 1;
    const std::vector<board_load::CallerOutcome> outcomes =
        board_load::call(server.port(), p, options);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].problem, "");
    EXPECT_EQ(server.sessions_left(Millis(30000)), 0);
    // The peer's address still names the directory, and the session's files are whole.
    const fs::path session = board_load::spool_dir_of(spool, outcomes[0].local_port);
    ASSERT_FALSE(session.empty());
    EXPECT_EQ(board_load::files_in(session), board_load::expected_files(p, p.keys.size()));

    std::set<std::string> outside;
    int calls = 0;
    std::istringstream traced(read(trace));
    const std::regex call(R"(^\d+\s+([a-z0-9_]+)\((.*))");
    for (std::string line; std::getline(traced, line);) {
      std::smatch m;
      if (!std::regex_search(line, m, call)) continue;
      ++calls;
      const std::string name = m[1], args = m[2];
      if (!allowed.count(name)) outside.insert(name);
      if (name == "socket" || name == "socketpair") {
        EXPECT_EQ(args.rfind("AF_UNIX", 0), 0u) << line;
      }
      if (name == "mmap" || name == "mprotect" || name == "pkey_mprotect") {
        EXPECT_FALSE(args.find("PROT_WRITE") != std::string::npos &&
                     args.find("PROT_EXEC") != std::string::npos)
            << line;
      }
    }
    EXPECT_GT(calls, 100);
    std::string names;
    for (const std::string& n : outside) names += " " + n;
    EXPECT_TRUE(outside.empty()) << "outside the units' filter:" << names;
  }
}

}  // namespace
