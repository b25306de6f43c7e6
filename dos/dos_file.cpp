#include "dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "core/dos_error.h"

namespace console::dos {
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

// An open that fails: nothing there can be opened at once (ENXIO, a FIFO with no reader),
// and a symbolic link where the program's own file goes (ELOOP from O_NOFOLLOW), are
// something in the way of the file, as a directory would be.
[[noreturn]] void fail_open(int errno_value, std::string_view operation, const std::string& name) {
  if (errno_value == ENXIO || errno_value == ELOOP) errno_value = EACCES;
  fail(errno_value, operation, name);
}

// open() for writing that never waits: O_NONBLOCK makes a FIFO with no reader fail at once
// instead of blocking the program in open(); it is cleared afterwards, so writes wait as
// usual. -1 with errno on failure.
int open_now(const std::string& name, int flags) {
  ignore_file_size_signal();
  for (;;) {
    // 0666: the umask decides, as for any file a user's program writes.
    const int fd = ::open(name.c_str(), flags | O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd >= 0) {
      const int status = ::fcntl(fd, F_GETFL);
      if (status != -1 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0) return fd;
      const int error = errno;
      ::close(fd);
      errno = error;
      return -1;
    }
    if (errno != EINTR) return -1;
  }
}

int open_file(const std::string& name, int flags, std::string_view operation) {
  const int fd = open_now(name, flags | O_CREAT);
  if (fd < 0) fail_open(errno, operation, name);
  return fd;
}

// A name beside `name` for its replacement: "NAME.new" first, then "NAME.xxxxxx.new", the
// middle part different for each attempt, process and moment. Only a hint: the file is
// created exclusively, so a name another file has is never used.
std::string temporary_name(const std::string& name, unsigned attempt) {
  if (attempt == 0) return name + ".new";
  std::uint64_t x =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(::getpid()) << 32) ^ attempt;
  // splitmix64's finaliser spreads every input bit over the result.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  x ^= x >> 31;
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string temporary = name + '.';
  for (int i = 0; i < 6; ++i, x /= 36) temporary += kDigits[x % 36];
  return temporary + ".new";
}

// The file's data and size on the disk, before the rename makes it the one under its name.
void sync_whole(int fd, const std::string& name) {
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  if (result != 0 && errno != EINVAL) fail(errno, "write", name);
}

// The rename on the disk: the directory that holds `name`, synced. Best effort, as the
// rename has already happened: a file system that cannot sync a directory (EINVAL) or
// fails to still leaves the new file in place.
void sync_directory_of(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  while (::fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
}

}  // namespace

DosFile DosFile::create(const std::string& name) {
  return DosFile(open_file(name, O_TRUNC | O_NOFOLLOW, "create"), name);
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
  // Only a regular file holds anything to give up; a device or a FIFO takes the writes as
  // they come (and refuses ftruncate).
  struct stat st {};
  if (::fstat(fd_, &st) != 0) fail(errno, "empty", name_);
  if (!S_ISREG(st.st_mode)) return;
  int result;
  do {
    result = ::ftruncate(fd_, 0);
  } while (result != 0 && errno == EINTR);
  if (result != 0) fail(errno, "empty", name_);
  // A file created without O_APPEND would otherwise go on at its old offset, leaving a hole.
  if (::lseek(fd_, 0, SEEK_SET) < 0) fail(errno, "empty", name_);
}

void DosFile::sync_data() {
  int result;
  do {
    result = ::fdatasync(fd_);
  } while (result != 0 && errno == EINTR);
  // EINVAL: a FIFO or a device, which keeps nothing to sync.
  if (result != 0 && errno != EINVAL) fail(errno, "write", name_);
}

void DosFile::close() {
  const int fd = std::exchange(fd_, -1);
  // On Linux the descriptor is gone even when close() is interrupted, so EINTR is no
  // failure and must not be retried.
  if (::close(fd) != 0 && errno != EINTR) fail(errno, "close", name_);
}

void DosFile::write_whole_file(const std::string& name, std::string_view bytes,
                               Durability durability) {
  // The earlier file, opened as a plain create would open it but creating and changing
  // nothing: a name the user may not write, a link, or one that cannot be opened at once,
  // fails here.
  std::optional<mode_t> earlier_mode;
  if (const int fd = open_now(name, O_NOFOLLOW); fd >= 0) {
    DosFile earlier(fd, name);
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail(errno, "create", name);
    if (!S_ISREG(st.st_mode)) {
      // A device or a FIFO holds no earlier record to keep: it takes the bytes.
      earlier.write(bytes);
      earlier.close();
      return;
    }
    earlier_mode = st.st_mode & 0777;
  } else if (errno != ENOENT) {
    fail_open(errno, "create", name);
  }

  // The new file: a name no other file has (created exclusively, never through a link),
  // retried under another name on a clash, in the same directory so that the rename
  // replaces the earlier file in one step.
  constexpr unsigned kAttempts = 100;
  std::string temporary;
  int fd = -1;
  for (unsigned attempt = 0; fd < 0 && attempt < kAttempts; ++attempt) {
    temporary = temporary_name(name, attempt);
    fd = open_now(temporary, O_CREAT | O_EXCL | O_NOFOLLOW);
    if (fd < 0 && errno != EEXIST) fail_open(errno, "create", name);
  }
  if (fd < 0) fail(EEXIST, "create", name);
  try {
    DosFile file(fd, name);  // failures name the file the user knows
    // As a plain create would leave it: the earlier file's permissions (best effort).
    if (earlier_mode) (void)::fchmod(fd, *earlier_mode);
    file.write(bytes);
    if (durability == Durability::synced) sync_whole(fd, name);
    file.close();
    if (std::rename(temporary.c_str(), name.c_str()) != 0) fail(errno, "replace", name);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  if (durability == Durability::synced) sync_directory_of(name);
}

}  // namespace console::dos
