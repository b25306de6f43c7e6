#include "board/run_board.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "board/board_host.h"
#include "board/drop_file.h"
#include "board/spool.h"
#ifdef VRX_TELNET
#include "board/telnet_link.h"
#endif

namespace board {
namespace {

#ifdef VRX_TELNET
// How long a telnet client may take to answer the window-size and terminal-type questions,
// and its terminal a cursor position request.
constexpr std::chrono::milliseconds kNegotiation{1000};
constexpr std::chrono::milliseconds kUtf8Probe{300};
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

}  // namespace

console::posix::Ending run_on_board(const std::string& program, const Options& options,
                                    console::dos::Entry entry) {
#ifndef VRX_TELNET
  if (options.telnet) {
    say(program, "--telnet: this build has no telnet (it was built without libtelnet)");
    return {2, 0};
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
    return {2, 0};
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
    // A caller whose window stays shut holds no session even before the page: the
    // negotiation and the probe give up writing after the idle limit, as the host does.
    telnet->set_send_wait({-1, nullptr, limits.idle});
    telnet->negotiate(kNegotiation);
    if (telnet->wants_utf8()) {
      limits.utf8 = true;
    } else {
      const TelnetLink::Probe probe = telnet->probe_utf8(kUtf8Probe);
      limits.utf8 = probe == TelnetLink::Probe::utf8;
      if (probe == TelnetLink::Probe::unanswered) limits.report_asked = telnet->probe_sent();
      if (const auto round_trip = telnet->probe_round_trip()) {
        limits.esc_timeout = esc_timeout_for(limits.esc_timeout, *round_trip);
      }
    }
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
    return {1, 0};
  }
  const console::posix::Ending ending = console::posix::run_on_host(*host, entry);
  if (spool) spool->end();
  return ending;
}

}  // namespace board
