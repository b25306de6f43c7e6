// System calls of a running process counted from outside by `strace -c -f`, attached for a
// window of the caller's choosing: the count a reader of `strace -c` would see.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace vrx_testing {
class ScratchDir;
}

namespace bench {

struct SyscallCounts {
  std::uint64_t total = 0;
  std::map<std::string, std::uint64_t> by_call;
  std::string problem;  // why there are no counts, when there are none
  // "poll 1.0, read 1.0, write 1.0": each call's count divided by `n`, most frequent first.
  std::string per(double n) const;
};

class StraceCount {
 public:
  // Attaches strace to `pid` and its threads and children; returns once it is attached (or
  // has failed, which stop() then reports).
  explicit StraceCount(pid_t pid);
  ~StraceCount();  // detaches if stop() was not called
  StraceCount(const StraceCount&) = delete;
  StraceCount& operator=(const StraceCount&) = delete;

  // Detaches (SIGINT to strace) and reads its summary.
  SyscallCounts stop();

 private:
  std::unique_ptr<vrx_testing::ScratchDir> dir_;
  pid_t strace_ = -1;
  int errors_ = -1;  // strace's standard error
  std::string problem_;
};

}  // namespace bench
