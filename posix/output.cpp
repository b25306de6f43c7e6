#include "posix/output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace console::posix {

Output::Output(int fd) : fd_(fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  if (S_ISSOCK(st.st_mode)) {
    kind_ = Kind::socket;
    return;
  }
  if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) return;  // a file: never waits
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0) return;  // non-blocking already
  // Not open for writing: writes fail, as they must; a description opened for writing here
  // would write where the program was given no right to.
  if (flags >= 0 && (flags & O_ACCMODE) == O_RDONLY) return;
  // A pty's master side cannot be opened again: its path (/dev/ptmx) makes a new pty.
  unsigned pty_number = 0;
  if (S_ISCHR(st.st_mode) && ::ioctl(fd, TIOCGPTN, &pty_number) == 0) {
    kind_ = Kind::toggled;
    return;
  }
  // The same pipe or device through a description of this process's own. O_NOCTTY: a
  // terminal opened again never becomes the controlling one.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int own = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat own_st {};
  if (own >= 0 && ::fstat(own, &own_st) == 0 && own_st.st_dev == st.st_dev &&
      own_st.st_ino == st.st_ino && own_st.st_rdev == st.st_rdev) {
    own_ = own;
    kind_ = Kind::own;
    return;
  }
  if (own >= 0) ::close(own);
  kind_ = Kind::toggled;  // no /proc, say
}

Output::~Output() {
  if (own_ >= 0) ::close(own_);
}

long Output::write_once(std::string_view bytes) const {
  switch (kind_) {
    case Kind::socket:
      return ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    case Kind::own:
      return ::write(own_, bytes.data(), bytes.size());
    case Kind::toggled: {
      const int flags = ::fcntl(fd_, F_GETFL);
      if (flags < 0) return -1;
      ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      const int saved = errno;
      ::fcntl(fd_, F_SETFL, flags);
      errno = saved;
      return n;
    }
    case Kind::plain:
      break;
  }
  return ::write(fd_, bytes.data(), bytes.size());
}

bool Output::write(std::string_view bytes, const SendWait& wait) const {
  bool watch_wake = wait.wake_fd >= 0 && wait.ending != nullptr;
  const auto ended = [&wait] { return wait.ending != nullptr && wait.ending(); };
  // Waits until the output has room; false when the reader is gone, stalled or a signal
  // ends the run.
  const auto wait_for_room = [&]() -> bool {
    for (;;) {
      pollfd fds[2] = {{fd_, POLLOUT, 0}, {watch_wake ? wait.wake_fd : -1, POLLIN, 0}};
      int timeout = static_cast<int>(wait.stall.count());
      if (wait.until) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            *wait.until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (timeout < 0 || left.count() < timeout) timeout = static_cast<int>(left.count());
      }
      const int ready = ::poll(fds, 2, timeout);
      if (ready == 0) return false;  // the reader took nothing for the stall limit, or time is up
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
    const long n = write_once(bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      if (ended()) return false;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for_room()) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace console::posix
