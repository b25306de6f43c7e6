#include "posix/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace console::posix {
namespace {

using Clock = std::chrono::steady_clock;

// A pipe or a pty that nobody reads: a write gives up after the stall limit instead of
// blocking, and the descriptor it was given keeps its flags (a shell shares it).
TEST(Output, AReaderThatTakesNothingStopsTheWriteAtTheStallLimit) {
  struct Stream {
    const char* what;
    int write_fd = -1, read_fd = -1;
  };
  Stream streams[2] = {{"pipe"}, {"pty"}};
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  streams[0].read_fd = p[0];
  streams[0].write_fd = p[1];
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  streams[1].read_fd = master;
  streams[1].write_fd = slave;

  const std::string page(1 << 20, 'x');
  for (const Stream& s : streams) {
    SCOPED_TRACE(s.what);
    const int flags = ::fcntl(s.write_fd, F_GETFL);
    const Output out(s.write_fd);
    const auto start = Clock::now();
    EXPECT_FALSE(out.write(page, {-1, nullptr, std::chrono::milliseconds(200)}));
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(200));
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_EQ(::fcntl(s.write_fd, F_GETFL), flags);
    ::close(s.read_fd);
    ::close(s.write_fd);
  }
}

// A reader that takes everything gets it all, in order, through the private description.
TEST(Output, EveryByteArrivesInOrder) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  std::string sent;
  for (int i = 0; i < 300000; ++i) sent += static_cast<char>('a' + i % 26);
  std::string got;
  // The pipe holds 64 KiB: the reader runs beside the writer, until the end of the pipe.
  std::thread reader([&] {
    char buf[8192];
    for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) {
      got.append(buf, static_cast<std::size_t>(n));
    }
  });
  {
    const Output out(p[1]);
    EXPECT_TRUE(out.write(sent));
  }
  ::close(p[1]);
  reader.join();
  ::close(p[0]);
  EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size() << " bytes";
}

// Each kind of output gets what is written to it, its flags as they were: a pty's master side
// (whose path, opened again, is a new pty nobody reads), a socket, a file.
TEST(Output, EveryKindOfOutputGetsTheBytes) {
  struct Stream {
    const char* what;
    int write_fd = -1, read_fd = -1;
  };
  std::vector<Stream> streams;
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  streams.push_back({"a pty's master side", master, slave});  // its slave reads the bytes
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  streams.push_back({"a socket", pair[0], pair[1]});
  std::string name = (std::filesystem::temp_directory_path() / "vrx-output-XXXXXX").string();
  const int file = ::mkstemp(name.data());
  ASSERT_GE(file, 0);
  ::unlink(name.c_str());
  streams.push_back({"a file", file, ::dup(file)});

  for (const Stream& s : streams) {
    SCOPED_TRACE(s.what);
    const int flags = ::fcntl(s.write_fd, F_GETFL);
    {
      const Output out(s.write_fd);
      EXPECT_TRUE(out.write("hello\r", {-1, nullptr, std::chrono::milliseconds(500)}));
    }
    EXPECT_EQ(::fcntl(s.write_fd, F_GETFL), flags);
    std::string got;
    char buf[64];
    if (std::string_view(s.what) == "a file") {
      const ssize_t n = ::pread(s.read_fd, buf, sizeof buf, 0);
      if (n > 0) got.assign(buf, static_cast<std::size_t>(n));
    } else {
      pollfd p{s.read_fd, POLLIN, 0};
      while (got.size() < 6 && ::poll(&p, 1, 1000) > 0) {
        const ssize_t n = ::read(s.read_fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
      }
    }
    EXPECT_EQ(got.substr(0, 5), "hello");
    ::close(s.read_fd);
    ::close(s.write_fd);
  }
}

// A descriptor open only for reading is not written through one opened for writing: the
// write fails, as it does on the descriptor itself, and nothing arrives.
TEST(Output, ADescriptorNotOpenForWritingIsNotWrittenTo) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const int read_only = ::open(::ttyname(slave), O_RDONLY | O_NOCTTY);
  ASSERT_GE(read_only, 0);
  EXPECT_FALSE(Output(read_only).write("hello\n", {-1, nullptr, std::chrono::milliseconds(200)}));
  pollfd p{master, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 100), 0) << "the bytes reached the terminal";
  for (int fd : {read_only, slave, master}) ::close(fd);
}

}  // namespace
}  // namespace console::posix
