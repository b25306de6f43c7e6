#include "dos_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <utility>

#include "dos_error.h"

namespace console {
namespace {

[[noreturn]] void fail(int errno_value, std::string_view operation, const std::string& name) {
  throw DosError(dos_message(errno_value), std::string(operation) + " " + name);
}

// A file that outgrows RLIMIT_FSIZE raises SIGXFSZ, whose default action kills the process
// before write() can return EFBIG ("Disk full"). Every file is opened here, so each open makes
// sure the signal is ignored, unless a handler has been chosen for it.
void ignore_file_size_signal() {
  struct sigaction now {};
  if (sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) {
    std::signal(SIGXFSZ, SIG_IGN);
  }
}

int open_file(const std::string& name, int flags, std::string_view operation) {
  ignore_file_size_signal();
  for (;;) {
    // 0666: the umask decides, as for any file a user's program writes.
    const int fd = ::open(name.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EINTR) fail(errno, operation, name);
  }
}

}  // namespace

DosFile DosFile::create(const std::string& name) {
  return DosFile(open_file(name, O_TRUNC, "create"), name);
}

DosFile DosFile::open_for_writing(const std::string& name) {
  return DosFile(open_file(name, O_APPEND, "open"), name);
}

DosFile::DosFile(DosFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
  }
  return *this;
}

DosFile::~DosFile() {
  if (fd_ >= 0) ::close(fd_);
}

void DosFile::write(std::string_view bytes) {
  // A short write (the disk or the file size limit reached mid-way) is retried with the
  // rest, so the failure that stops it is the one reported.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == 0) {
      fail(ENOSPC, "write", name_);  // nothing taken and no reason given: the disk is full
    } else if (errno != EINTR) {
      fail(errno, "write", name_);
    }
  }
}

void DosFile::write_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  write(out);
}

void DosFile::empty() {
  int result;
  do {
    result = ::ftruncate(fd_, 0);
  } while (result != 0 && errno == EINTR);
  if (result != 0) fail(errno, "empty", name_);
  // A file created without O_APPEND would otherwise go on at its old offset, leaving a hole.
  if (::lseek(fd_, 0, SEEK_SET) < 0) fail(errno, "empty", name_);
}

void DosFile::close() {
  const int fd = std::exchange(fd_, -1);
  // On Linux the descriptor is gone even when close() is interrupted, so EINTR is no
  // failure and must not be retried.
  if (::close(fd) != 0 && errno != EINTR) fail(errno, "close", name_);
}

void replace_file(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) fail(errno, "replace", to);
}

}  // namespace console
