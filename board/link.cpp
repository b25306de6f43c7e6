#include "board/link.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace board {
namespace {

// A piece small enough that a pipe or pty with room for any write takes it whole.
constexpr std::size_t kPiece = 4096;

}  // namespace

bool read_some(int fd, std::string& data) {
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) {
    data.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

bool write_all(int fd, std::string_view bytes, const SendWait& wait) {
  // A socket is written without blocking (MSG_DONTWAIT), so a socket with room costs no extra
  // call; a pipe or pty is written only in pieces that the room poll() saw can take, so that
  // no write blocks beyond what `wait` allows.
  bool socket = true;
  bool watch_wake = wait.wake_fd >= 0 && wait.ending != nullptr;
  const auto ended = [&wait] { return wait.ending != nullptr && wait.ending(); };
  // Waits until `fd` has room; false when the caller is gone, stalled or a signal ends the run.
  const auto wait_for_room = [&]() -> bool {
    for (;;) {
      pollfd fds[2] = {{fd, POLLOUT, 0}, {watch_wake ? wait.wake_fd : -1, POLLIN, 0}};
      const int ready = ::poll(fds, 2, static_cast<int>(wait.stall.count()));
      if (ready == 0) return false;  // the caller took nothing for the whole stall limit
      if (ready < 0) {
        if (errno != EINTR || ended()) return false;
        continue;
      }
      if (fds[1].revents != 0) {
        if (ended()) return false;
        watch_wake = false;  // a signal that does not end the run: the host acts on it later
      }
      if (fds[0].revents & POLLOUT) return true;
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    }
  };
  while (!bytes.empty()) {
    ssize_t n;
    if (socket) {
      n = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && errno == ENOTSOCK) {
        socket = false;
        continue;
      }
    } else {
      if (!wait_for_room()) return false;
      n = ::write(fd, bytes.data(), std::min(bytes.size(), kPiece));
    }
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      if (ended()) return false;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for_room()) return false;  // a full socket (or a non-blocking pipe)
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace board
