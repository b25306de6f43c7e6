/*
 * Forks an strace process that attaches to a running pid, then turns the summary table it writes
 * into per-call counts. The constructor waits for strace's own attach message on a pipe, so
 * counting has begun when it returns successfully. stop() interrupts and reaps strace before
 * parsing the table, which lives in a scratch directory owned by the object. Failures travel as
 * text in the result's problem field.
 */
#include "strace_count.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <vector>

#include "tests/scratch_dir.h"

namespace bench {

std::string SyscallCounts::per(double n) const {
  std::vector<std::pair<std::uint64_t, std::string>> calls;
  for (const auto& [name, count] : by_call) calls.emplace_back(count, name);
  // Sorting through reverse iterators puts the largest count first, with ties in reverse name
  // order: poll 100, read 100, write 200 and n = 100 give "write 2.0, read 1.0, poll 1.0".
  std::sort(calls.rbegin(), calls.rend());
  std::string out;
  for (const auto& [count, name] : calls) {
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.1f", static_cast<double>(count) / n);
    if (!out.empty()) out += ", ";
    out += name + " " + figure;
  }
  return out;
}

StraceCount::StraceCount(pid_t pid)
    : dir_(std::make_unique<vrx_testing::ScratchDir>("vrx-strace")) {
  const std::string out = (dir_->path() / "counts").string();
  const std::string target = std::to_string(pid);
  int pipe_fds[2];
  // Close-on-exec drops both original ends in strace; the dup2 copy on descriptor 2 survives the
  // exec.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    problem_ = "no pipe for strace";
    return;
  }
  strace_ = ::fork();
  if (strace_ == 0) {
    ::dup2(pipe_fds[1], 2);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    execlp("strace", "strace", "-c", "-f", "-o", out.c_str(), "-p", target.c_str(),
           static_cast<char*>(nullptr));
    // Exiting closes the last write end, so a failed exec ends the parent's read loop at once
    // instead of after five seconds.
    _exit(127);
  }
  ::close(pipe_fds[1]);
  errors_ = pipe_fds[0];
  if (strace_ < 0) {
    problem_ = "fork for strace failed";
    return;
  }
  // strace says "Process N attached" once it traces the process.
  std::string said;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (said.find(" attached") == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{errors_, POLLIN, 0};
    // The short timeout lets the loop recheck its deadline while strace is silent.
    if (::poll(&p, 1, 50) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(errors_, buffer, sizeof buffer);
    if (n <= 0) break;
    said.append(buffer, static_cast<std::size_t>(n));
  }
  if (said.find(" attached") == std::string::npos) {
    problem_ = said.empty() ? "strace did not attach (is it installed?)" : "strace: " + said;
  }
}

StraceCount::~StraceCount() {
  if (strace_ > 0) stop();
  if (errors_ >= 0) ::close(errors_);
}

SyscallCounts StraceCount::stop() {
  SyscallCounts counts;
  counts.problem = problem_;
  if (strace_ <= 0) return counts;
  ::kill(strace_, SIGINT);
  int status = 0;
  ::waitpid(strace_, &status, 0);
  // Marks the child as reaped, so the destructor or a second stop() signals no stale pid.
  strace_ = -1;
  if (!problem_.empty()) return counts;
  // "% time  seconds  usecs/call  calls  [errors]  syscall", then a "total" line.
  std::FILE* in = std::fopen((dir_->path() / "counts").c_str(), "r");
  if (in == nullptr) {
    counts.problem = "strace wrote no summary";
    return counts;
  }
  char line[512];
  while (std::fgets(line, sizeof line, in) != nullptr) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    // Skips the heading and rule lines, and keeps non-digits from reaching stoull.
    if (f.size() < 5 || f[0].find_first_not_of("0123456789.") != std::string::npos ||
        f[3].find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const std::uint64_t calls = std::stoull(f[3]);
    if (f.back() == "total") {
      counts.total = calls;
    } else {
      // The optional errors column shifts the name, so it is taken from the last field.
      counts.by_call[f.back()] = calls;
    }
  }
  std::fclose(in);
  return counts;
}

}  // namespace bench
