/*
 * Does one read of at most 4096 bytes and adds it to what `data` already holds.
 */
#include "board/link.h"

#include <unistd.h>

#include <cerrno>

namespace board {

bool read_some(int fd, std::string& data) {
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) {
    data.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  // True with nothing appended means try again later; n == 0 is the end of input.
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace board
