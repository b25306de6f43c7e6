// Fuzzes the telnet link with any byte stream from a client, through a socket as the board
// reads it: the negotiation, the UTF-8 probe and the reads of keys, cut into reads at the
// points the first byte chooses. Checks, beyond memory safety: the caller's bytes handed
// out are never more than came in, and a stream with no IAC and no CR (nothing the protocol
// changes) comes out exactly as it went in.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "board/telnet_link.h"

namespace {

// Reads what the link sent, so that its writes always find room.
void drain(int fd) {
  char buf[4096];
  while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 32768) return 0;
  const std::size_t chunk = 1 + data[0] % 64;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
  const int client = ends[0], server = ends[1];
  std::string typed;
  {
    board::TelnetLink link(server);
    link.negotiate(std::chrono::milliseconds(0));
    drain(client);
    bool open = true;  // the link still reads: it has seen no end and no broken protocol
    for (std::size_t at = 0; open && at < stream.size(); at += chunk) {
      const std::string_view piece = stream.substr(at, chunk);
      if (::send(client, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
          static_cast<ssize_t>(piece.size())) {
        std::abort();  // the link read everything before: there is always room
      }
      if (at == 0) {
        link.probe_utf8(std::chrono::milliseconds(0));
        typed += link.take_early();
        drain(client);
      }
      pollfd p{server, POLLIN, 0};
      while (open && ::poll(&p, 1, 0) > 0) {
        open = link.receive(typed);
        drain(client);
      }
    }
    typed += link.take_early();
  }
  ::close(client);
  ::close(server);
  if (typed.size() > stream.size()) std::abort();
  if (stream.find_first_of("\xff\r") == std::string_view::npos && typed != stream) std::abort();
  return 0;
}
