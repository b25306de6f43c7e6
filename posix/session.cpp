#include "posix/session.h"

#include <poll.h>
#include <signal.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "posix/spawn_interpreter.h"

namespace console::posix {

RawMode::RawMode(SignalPipe& signals, int fd, Isig isig, int emergency_out)
    : signals_(signals), fd_(fd), isig_(isig), emergency_out_(emergency_out) {
  tty_ = fd >= 0 && isatty(fd) && tcgetattr(fd, &saved_) == 0;
}

bool RawMode::enter() {
  if (!tty_) return false;
  // Built from the modes saved at construction, so entering again never stacks changes on modes
  // that are already raw.
  termios raw = saved_;
  tcflag_t off = ECHO | ICANON | IEXTEN;
  if (isig_ == Isig::off) off |= ISIG;
  raw.c_lflag &= ~off;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  // With ICANON off, a read blocks until one byte is there and has no timeout of its own;
  // deadlines are left to the poll.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSANOW, &raw) != 0) return false;
  raw_ = true;
  signals_.set_terminal(fd_, saved_, emergency_out_);
  return true;
}

void RawMode::leave() {
  if (!raw_) return;
  tcsetattr(fd_, TCSANOW, &saved_);
  raw_ = false;
  signals_.clear_terminal();
}

bool tty_adds_cr_to_lf(int fd) {
  termios modes{};
  return isatty(fd) && tcgetattr(fd, &modes) == 0 && (modes.c_oflag & OPOST) &&
         (modes.c_oflag & ONLCR);
}

namespace {

// A timer on the monotonic clock (steady_clock's) set for an absolute deadline: it fires at
// the deadline, where a poll timeout gets the kernel's slack on top (a thousandth of the
// wait). One a thread, kept; -1 when none could be made (then the timeout serves). Each
// timed wait sets it afresh, which also clears an expiry a wait that ended early left.
int deadline_timer() {
  thread_local const int timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  return timer;
}

bool arm(int timer, std::chrono::steady_clock::time_point deadline) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
  itimerspec at{};
  // A deadline at or before the clock's start has passed: the earliest time there is.
  const long long count = std::max<long long>(ns.count(), 1);
  at.it_value.tv_sec = static_cast<time_t>(count / 1'000'000'000);
  at.it_value.tv_nsec = static_cast<long>(count % 1'000'000'000);
  return ::timerfd_settime(timer, TFD_TIMER_ABSTIME, &at, nullptr) == 0;
}

}  // namespace

Wake wait_until(int fd, int signal_fd,
                std::optional<std::chrono::steady_clock::time_point> deadline) {
  const int timer = deadline ? deadline_timer() : -1;
  const bool timed = timer >= 0 && arm(timer, *deadline);
  pollfd fds[3] = {{signal_fd, POLLIN, 0}, {fd, POLLIN, 0}, {timed ? timer : -1, POLLIN, 0}};
  timespec timeout{};
  if (deadline && !timed) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
        *deadline - std::chrono::steady_clock::now());
    if (left.count() > 0) {
      timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
      timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    }
  }
  const int ready = ::ppoll(fds, 3, deadline && !timed ? &timeout : nullptr, nullptr);
  if (ready < 0) return errno == EINTR ? Wake::signal : Wake::failed;
  if (ready == 0) return Wake::deadline;
  if (fds[0].revents != 0) return Wake::signal;
  if (fds[1].revents != 0) return Wake::input;
  return Wake::deadline;
}

Session::Session(vt::KeyDecoder decoder, vt::Renderer renderer)
    : signals_(std::make_unique<SignalPipe>()),
      decoder_(std::move(decoder)),
      renderer_(std::move(renderer)) {}

void Session::present(const Screen& screen) {
  page_ = &screen;
  cursor_ = screen.cursor();
  draw();
}

void Session::beep() { send("\a"); }  // BEL

Millis Session::now() {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start_);
}

void Session::send(std::string_view bytes) {
  if (output_done_ || bytes.empty()) return;
  wrote_ = true;  // before the write: one cut short may have sent a part already
  if (!write_out(bytes)) output_lost();
}

void Session::draw() {
  if (page_ != nullptr) send(renderer_.frame_for(*page_, columns_, rows_));
}

void Session::leave_output() {
  if (wrote_ && !output_done_) {
    write_out(renderer_.leave(cursor_));
  } else {
    renderer_.invalidate();
  }
}

void Session::restore() {
  // A null signals_ marks a finished restore; wait() and signal_fd() dereference it and must not
  // be called afterwards.
  if (!signals_) return;
  leave_output();
  output_done_ = true;
  // Must go before signals_: RawMode holds a reference to the pipe and its destructor calls
  // clear_terminal() on it.
  raw_.reset();
  signals_.reset();
}

void Session::end_by_signal(int signal, const char* why) {
  if (ending_signal_ == 0) {
    ending_signal_ = signal;
    writes_until_ = std::chrono::steady_clock::now() + kEndingWrites;
  }
  throw RunEnded(128 + ending_signal_, why);
}

int Session::take_late_signal() {
  if (ending_signal_ != 0 || !signals_) return 0;
  const int sig = signals_->take().ending;
  if (sig == 0) return 0;
  ending_signal_ = sig;
  writes_until_ = std::chrono::steady_clock::now() + kEndingWrites;
  return 128 + sig;
}

Wake Session::wait(int fd, std::optional<Millis> deadline) const {
  std::optional<std::chrono::steady_clock::time_point> until;
  if (deadline) until = at(*deadline);
  return wait_until(fd, signals_->fd(), until);
}

Ending run_on_host(Session& host, dos::Entry entry) {
  dos::Settings settings = dos::Settings::from_environment();
  SpawnInterpreter external({host.signal_fd(), [&host] { host.act_on_signals(); }});
  settings.external = &external;
  int status = 0;
  try {
    status = dos::run_program(host, settings, entry);
  } catch (...) {
    // Restore, then rethrow: the exception ends the process, the terminal already put back.
    host.restore();
    throw;
  }
  // A signal that came after the last wait (during the record's write, say) still ends the
  // process, now that the run's work is done.
  if (const int late = host.take_late_signal()) status = late;
  host.restore();
  return {status, host.ending_signal()};
}

int finish(const Ending& ending) {
  if (ending.signal != 0) die_of(ending.signal);
  return ending.status;  // no signal, or one whose default action does not end the process
}

}  // namespace console::posix
