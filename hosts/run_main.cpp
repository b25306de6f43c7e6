#include "hosts/run_main.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/board_host.h"
#include "board/drop_file.h"
#include "board/options.h"
#include "board/spool.h"
#ifdef VRX_TELNET
#include "board/telnet_link.h"
#endif
#include "terminal/terminal.h"

namespace board {
namespace {

#ifdef VRX_TELNET
// How long a telnet client may take to answer the window-size and terminal-type questions.
constexpr std::chrono::milliseconds kNegotiation{1000};
#endif

// The peer of a socket on standard input, as a name for the spool directory
// ("127_0_0_1_50412": address and port); "caller" when it is no socket.
std::string peer_name(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "caller";
  char text[INET6_ADDRSTRLEN] = "";
  int port = 0;
  if (addr.ss_family == AF_INET) {
    const auto* in4 = reinterpret_cast<sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &in4->sin_addr, text, sizeof text);
    port = ntohs(in4->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    port = ntohs(in6->sin6_port);
  }
  if (text[0] == 0) return "caller";
  std::string name = std::string(text) + "_" + std::to_string(port);
  for (char& c : name) {
    if (c == '.' || c == ':') c = '_';
  }
  return name;
}

// The SSH client's address and port from SSH_CLIENT ("address port local-port"), named as a
// telnet caller's is; "caller" outside an SSH session.
std::string ssh_peer_name() {
  const char* client = std::getenv("SSH_CLIENT");
  if (client == nullptr) return "caller";
  const std::string text(client);
  const std::size_t space = text.find(' ');
  if (space == std::string::npos || space == 0) return "caller";
  const std::size_t port_end = text.find(' ', space + 1);
  std::string name = text.substr(0, space) + "_" + text.substr(space + 1, port_end - space - 1);
  for (char& c : name) {
    if (c == '.' || c == ':') c = '_';
  }
  return name;
}

// One line on standard error: the program's name, then `text` with its control characters
// escaped (a path or argument may hold any byte).
void say(const std::string& program, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", escaped(program).c_str(), escaped(text).c_str());
}

// The session's own directory under --spool, made the working directory; at the end the
// files the program leaves when cut off are removed, and the directory too when nothing
// else is in it.
class SpoolSession {
 public:
  SpoolSession(const std::string& spool, int node, const std::string& caller)
      : dir_(std::filesystem::absolute(
            make_spool_dir(spool, spool_name(std::time(nullptr), node, caller)))) {
    std::filesystem::current_path(dir_);
  }
  void end(std::initializer_list<std::string_view> leftovers) const {
    for (std::string_view name : leftovers) {
      std::error_code ignored;
      std::filesystem::remove(dir_ / std::string(name), ignored);
    }
    remove_if_unused(dir_);
  }

 private:
  std::filesystem::path dir_;
};

int run_on_board(const std::string& program, const Options& options, console::Entry entry,
                 std::initializer_list<std::string_view> leftovers) {
#ifndef VRX_TELNET
  if (options.telnet) {
    say(program, "--telnet: this build has no telnet (it was built without libtelnet)");
    return 2;
  }
#endif
  std::optional<DropFile> drop;
  std::optional<SpoolSession> spool;
  try {
    if (options.drop_file) drop = read_drop_file(*options.drop_file);
    if (options.spool) {
      spool.emplace(*options.spool, drop ? drop->node : 0,
                    drop ? drop->caller : peer_name(STDIN_FILENO));
    }
  } catch (const std::exception& error) {
    say(program, error.what());
    return 2;
  }

  // A caller gone while the options are negotiated is a failed write, not a death.
  ::signal(SIGPIPE, SIG_IGN);
  SessionLimits limits;
  limits.idle = options.idle;
  limits.esc_timeout = options.esc_timeout;
  if (drop) limits.time_left = drop->time_left;
  std::unique_ptr<Link> link;
  if (options.telnet) {
#ifdef VRX_TELNET
    auto telnet = std::make_unique<TelnetLink>(STDIN_FILENO);
    telnet->negotiate(kNegotiation);
    limits.utf8 = telnet->wants_utf8();
    link = std::move(telnet);
#endif
  } else {
    link = std::make_unique<FdLink>(STDIN_FILENO, STDOUT_FILENO);
  }

  std::optional<BoardHost> host;
  try {
    host.emplace(*link, options.telnet ? -1 : STDIN_FILENO, limits);
  } catch (const std::exception& error) {
    say(program, error.what());
    return 1;
  }
  const int status = console::run_on_host(host, entry);
  if (spool) spool->end(leftovers);
  return status;
}

}  // namespace

int run_main(int argc, char** argv, console::Entry entry,
             std::initializer_list<std::string_view> leftovers) {
  const std::string program =
      argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "program";
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const Parsed parsed = parse_options(args);
  if (!parsed.options) {
    say(program, parsed.error + "; " + usage(program));
    return 2;
  }
  if (!parsed.options->on_board()) {
    if (!parsed.options->spool) return console::run_in_terminal(entry);
    // A caller over SSH (an sshd ForceCommand): the terminal edition in a session directory.
    std::optional<SpoolSession> spool;
    try {
      spool.emplace(*parsed.options->spool, 0, ssh_peer_name());
    } catch (const std::exception& error) {
      say(program, error.what());
      return 2;
    }
    const int status = console::run_in_terminal(entry);
    spool->end(leftovers);
    return status;
  }
  return run_on_board(program, *parsed.options, entry, leftovers);
}

}  // namespace board
