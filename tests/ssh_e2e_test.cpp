// Callers over SSH: OpenSSH's sshd on loopback, with keys made here, serves brivolox through
// the README's own Match block (its ForceCommand pointed at this build); the worked example
// is typed through `ssh -tt` in a terminal, and lands in a session directory named from the
// SSH client's address. The account gets no forwarding of any kind and no file transfer.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board_load.h"
#include "package/worked_example.h"
#include "pty_harness.h"
#include "scratch_dir.h"
#include "screen_marks.h"

// Runs a private sshd in a scratch directory and drives one real ssh login through it. The free
// functions start processes and probe the port. The fixture makes the keys and the config, keeps
// the daemon's pid, and stops it in TearDown. start_sshd() must come before ssh_args(), which uses
// the port, user and caller key it sets up. The test then types the example in a pseudo-terminal
// and compares what the session left in the spool directory.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Millis = std::chrono::milliseconds;

constexpr const char* kSshd = "/usr/sbin/sshd";
constexpr const char* kSsh = "/usr/bin/ssh";
constexpr const char* kKeygen = "/usr/bin/ssh-keygen";

// True once a TCP connect to the loopback port succeeds. The connection is closed at once, without
// any login.
bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Returns the child's pid, or -1 if it could not start. argv[0] must be a full path, as
// posix_spawn does not search PATH.
pid_t spawn(const std::vector<std::string>& argv, int err_fd = -1) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With err_fd given, both stdout and stderr go there. The duplicates stay open across exec even
  // though the original descriptor is close-on-exec.
  if (err_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, err_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  }
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int run(const std::vector<std::string>& argv, int out_fd = -1) {
  const pid_t pid = spawn(argv, out_fd);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The README's sshd Match block for the door account, its user and ForceCommand replaced.
std::string readme_match_block(const std::string& user, const std::string& command) {
  std::ifstream in(VRX_README_FILE);
  std::stringstream text;
  text << in.rdbuf();
  const std::string readme = text.str();
  const std::size_t start = readme.find("\nMatch User bbs\n");
  const std::size_t end = readme.find("```", start);
  if (start == std::string::npos || end == std::string::npos) return "";
  std::istringstream lines(readme.substr(start + 1, end - start - 1));
  std::string block;
  for (std::string line; std::getline(lines, line);) {
    if (line == "Match User bbs") line = "Match User " + user;
    if (line.rfind("    ForceCommand ", 0) == 0) line = "    ForceCommand " + command;
    block += line + "\n";
  }
  return block;
}

class SshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {kSshd, kSsh, kKeygen}) {
      if (::access(tool, X_OK) != 0) {
        GTEST_FAIL() << "no " << tool << " (Debian's openssh-server and openssh-client, which "
                     << "make test installs)";
      }
    }
    // sshd run by root separates privileges into this directory, which a machine that never
    // started sshd lacks.
    if (::geteuid() == 0) ::mkdir("/run/sshd", 0755);
  }
  void TearDown() override {
    // sshd_ stays -1 until a daemon starts, and kill(-1) would signal every process the user may
    // signal. TearDown also runs when SetUp failed.
    if (sshd_ > 0) {
      ::kill(sshd_, SIGTERM);
      ::waitpid(sshd_, nullptr, 0);
    }
  }

  // Starts sshd on 127.0.0.1 at a free port: a host key and a caller's key made here, the
  // caller's the only one authorised, and the Match block serving `command`.
  void start_sshd(const std::string& command) {
    for (const char* key : {"host_key", "caller_key"}) {
      ASSERT_EQ(
          run({kKeygen, "-q", "-t", "ed25519", "-N", "", "-C", "", "-f", (dir_ / key).string()}),
          0);
    }
    fs::copy_file(dir_ / "caller_key.pub", dir_ / "authorized_keys");
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    user_ = me->pw_name;
    const std::string block = readme_match_block(user_, command);
    ASSERT_NE(block.find("    ForceCommand " + command + "\n"), std::string::npos)
        << "no Match block for the door account in the README";
    port_ = board_load::free_port();
    dir_.write("sshd_config",
               "ListenAddress 127.0.0.1:" + std::to_string(port_) + "\n" + "HostKey " +
                   (dir_ / "host_key").string() + "\n" + "PidFile " + (dir_ / "sshd.pid").string() +
                   "\n" + "AuthorizedKeysFile " + (dir_ / "authorized_keys").string() + "\n" +
                   "StrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                   "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
                   "Subsystem sftp internal-sftp\n" +
                   block);
    ASSERT_EQ(run({kSshd, "-t", "-f", (dir_ / "sshd_config").string()}), 0) << "the config";
    const std::string log = (dir_ / "sshd.log").string();
    const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    sshd_ = spawn({kSshd, "-D", "-e", "-f", (dir_ / "sshd_config").string()}, log_fd);
    ::close(log_fd);
    ASSERT_GT(sshd_, 0);
    for (int i = 0; i < 200 && !accepts(port_); ++i) {
      std::this_thread::sleep_for(Millis(25));
    }
    ASSERT_TRUE(accepts(port_)) << dir_.read("sshd.log");
  }

  std::vector<std::string> ssh_args() const {
    return {"-tt",
            "-F",
            "/dev/null",
            "-i",
            (dir_ / "caller_key").string(),
            "-p",
            std::to_string(port_),
            "-o",
            "StrictHostKeyChecking=no",
            "-o",
            "UserKnownHostsFile=" + (dir_ / "known_hosts").string(),
            "-o",
            "BatchMode=yes",
            "-o",
            "LogLevel=ERROR",
            user_ + "@127.0.0.1"};
  }

  vrx_testing::ScratchDir dir_{"ssh_e2e"};
  // Initialised from dir_, so it must be declared after it.
  fs::path spool_ = dir_ / "apps";
  std::string user_;
  int port_ = 0;
  pid_t sshd_ = -1;
};

TEST_F(SshTest, TheWorkedExampleThroughSshLandsInItsSessionDirectory) {
  start_sshd("'" VRX_BIN_DIR "/brivolox' --spool '" + spool_.string() + "'");
  e2e::Pty p({.program = kSsh, .args = ssh_args()});
  ASSERT_TRUE(p.wait_for_text(screen_marks::kWelcomeColumn, screen_marks::kWelcomeRow,
                              screen_marks::kWelcomeQuestion, Millis(20000)));
  EXPECT_EQ(p.cell(21, 7).text(), "\u2554");  // the box's corner: UTF-8 on the caller's side
  for (const std::string& key : board_load::brivolox().keys) {
    p.send(board_load::terminal_bytes(key));
    p.read_for(Millis(15));
  }
  EXPECT_EQ(p.wait_exit(Millis(20000)), e2e::ExitStatus::exited(1));  // brivolox's own end
  std::vector<fs::path> sessions;
  for (const auto& e : fs::directory_iterator(spool_)) sessions.push_back(e.path());
  ASSERT_EQ(sessions.size(), 1u);
  const std::string name = sessions[0].filename().string();
  EXPECT_NE(name.find("-n0-127_0_0_1_"), std::string::npos) << name;
  EXPECT_EQ(board_load::files_in(sessions[0]),
            (board_load::Files{{"BRIVOLOX.TXT", package::testing::kWorkedFile}}));
}

// The account runs only the program: a command, an sftp session or scp's is refused in one
// line with status 2, and leaves no session directory.
TEST_F(SshTest, ACommandOrSftpOnTheAccountIsRefusedAndLeavesNothing) {
  start_sshd("'" VRX_BIN_DIR "/brivolox' --spool '" + spool_.string() + "'");
  struct Case {
    const char* what;
    std::vector<std::string> request;  // before the destination, and after it
    std::string command;
    bool told;  // sshd passes no subsystem's standard error on to the caller
  } const cases[] = {
      {"a command", {"-T"}, "ls -la", true},
      {"a command with a terminal", {"-tt"}, "cat /etc/passwd", true},
      {"sftp", {"-T", "-s"}, "sftp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = ssh_args();
    args.erase(args.begin());  // -tt
    args.insert(args.begin(), c.request.begin(), c.request.end());
    args.insert(args.begin(), {kSsh, "-n"});
    args.push_back(c.command);
    const std::string out = (dir_ / "ssh.out").string();
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = spawn(args, out_fd);
    ::close(out_fd);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::string said = dir_.read("ssh.out");
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    EXPECT_EQ(said.find('\n'), std::string::npos) << said;
    if (c.told) {
      EXPECT_EQ(said.rfind("brivolox: this account runs only brivolox", 0), 0u) << said;
    }
    EXPECT_TRUE(!fs::exists(spool_) || fs::is_empty(spool_));
  }
}

// The door account's effective settings as sshd computes them for its connections, and two
// tries a caller might make: a port forwarded through the server, and a file transfer (sftp
// is served here, so only the block's ForceCommand stands in its way).
TEST_F(SshTest, TheDoorAccountGetsNoForwardingAndNoFileTransfer) {
  start_sshd("'" VRX_BIN_DIR "/brivolox' --spool '" + spool_.string() + "'");
  const std::string settings_file = (dir_ / "settings").string();
  const int settings_fd = ::open(settings_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_EQ(run({kSshd, "-T", "-f", (dir_ / "sshd_config").string(), "-C",
                 "user=" + user_ + ",host=127.0.0.1,addr=127.0.0.1"},
                settings_fd),
            0);
  ::close(settings_fd);
  const std::string settings = dir_.read("settings");
  for (const char* line :
       {"disableforwarding yes", "allowtcpforwarding no", "allowstreamlocalforwarding no",
        "allowagentforwarding no", "x11forwarding no", "permittunnel no", "permituserrc no",
        "permitopen none", "permitlisten none"}) {
    EXPECT_NE(settings.find(std::string("\n") + line + "\n"), std::string::npos) << line;
  }

  // A connection forwarded to sshd's own port through the server.
  std::vector<std::string> args = ssh_args();
  args.erase(args.begin());  // no terminal
  args.insert(args.begin(), {"-W", "127.0.0.1:" + std::to_string(port_)});
  args.insert(args.begin(), kSsh);
  const std::string forward_file = (dir_ / "forward").string();
  const int forward_fd = ::open(forward_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_NE(run(args, forward_fd), 0);
  ::close(forward_fd);
  EXPECT_NE(dir_.read("forward").find("stdio forwarding failed"), std::string::npos)
      << dir_.read("forward");

  // A file transfer: the batch lists this directory, which must never be shown.
  dir_.write("batch", "ls " + dir_.path().string() + "\n");
  const std::string sftp_file = (dir_ / "sftp").string();
  const int sftp_fd = ::open(sftp_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_NE(run({"/usr/bin/sftp", "-b", (dir_ / "batch").string(), "-F", "/dev/null", "-i",
                 (dir_ / "caller_key").string(), "-P", std::to_string(port_), "-o",
                 "StrictHostKeyChecking=no", "-o",
                 "UserKnownHostsFile=" + (dir_ / "known_hosts").string(), "-o", "BatchMode=yes",
                 user_ + "@127.0.0.1"},
                sftp_fd),
            0);
  ::close(sftp_fd);
  const std::string sftp = dir_.read("sftp");
  EXPECT_EQ(sftp.find("caller_key"), std::string::npos) << sftp;
}

}  // namespace
