/*
 * Runs a program on a pseudo-terminal so that a test can type at it, read its screen and learn how
 * it stopped or ended. The constructor forks a small shell process, which forks the program as the
 * terminal's foreground job and sends its stops and its end back through a report pipe; commands
 * go the other way through a control pipe. The waiting calls go through pump(), which moves
 * terminal output into output_ and screen_ and reports into the state they test. Closing the
 * control pipe is what lets the shell leave, so the destructor does that before it waits for it.
 */
#include "pty_harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#ifndef VRX_BIN_DIR
#error "VRX_BIN_DIR must name the directory of the built programs"
#endif

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Shell-to-test reports: a kind byte and a number (then `number` bytes for kLeftover).
constexpr char kStarted = 'P', kStopped = 'S', kEnded = 'X', kLeftover = 'L';
// Test-to-shell commands.
constexpr char kContinue = 'c', kDrain = 'd';

// Short writes go on from where they stopped. The master is non-blocking, so EAGAIN means its
// queue is full: poll for up to 100 ms, then try again. On another error the rest is dropped and
// the caller is not told.
void write_fully(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd w{fd, POLLOUT, 0};
      ::poll(&w, 1, 100);
      continue;
    }
    if (n <= 0) return;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

// The header is 5 bytes, the kind and an int in native byte order, which suits two processes of
// one binary. A payload may hold at most 4096 bytes; the drain loop in run_shell keeps to that.
void report(int fd, char kind, int number, std::string_view payload = {}) {
  char buf[5 + 4096];
  buf[0] = kind;
  std::memcpy(buf + 1, &number, 4);
  if (!payload.empty()) std::memcpy(buf + 5, payload.data(), payload.size());
  write_fully(fd, buf, 5 + payload.size());
}

// The forked child: a session leader owning the terminal, running the program as its
// foreground job the way an interactive shell does, and reporting what happens to it.
[[noreturn]] void run_shell(int slave, int report_fd, int control_fd, int input_fd,
                            const char* path, char* const* argv, char* const* envp, const char* cwd,
                            const passwd* user) {
  // Only a session leader can take a controlling terminal, so setsid() comes before TIOCSCTTY.
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  // Keep only what the shell needs: another Pty's master held open here would stop that
  // terminal from ever hanging up.
  for (int fd = 3; fd < 1024; ++fd) {
    // Close-on-exec does not help here, since the shell itself never calls exec.
    if (fd != slave && fd != report_fd && fd != control_fd && fd != input_fd) close(fd);
  }
  // With SIGTTOU ignored the shell can call tcsetpgrp() from the background instead of being
  // stopped by it. Ignoring SIGHUP lets it outlive a hang-up and still report how the program
  // ended.
  for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGHUP, SIGINT, SIGQUIT}) signal(sig, SIG_IGN);

  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    // This must come before the signals are reset: the new group is still in the background, and a
    // default SIGTTOU would stop it here.
    tcsetpgrp(slave, getpid());
    // Ignored signals stay ignored across exec, and so does the signal mask; without this reset
    // the program would start deaf to SIGINT, SIGHUP and SIGTSTP.
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A program that dies of SIGQUIT leaves no core file behind in the test's directory.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // Only standard input can be a pipe; output and errors go to the terminal in either case, so
    // the messages below show on the test's screen.
    dup2(input_fd >= 0 ? input_fd : slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    for (int fd : {slave, input_fd, report_fd, control_fd}) {
      // Skips the -1 of an absent input pipe and spares descriptors 0 to 2, just set up.
      if (fd > 2) close(fd);
    }
    // The groups go first: after setuid() the process would no longer have the right to change
    // them.
    if (user != nullptr &&
        (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0)) {
      std::perror("pty harness: setuid");
      _exit(127);
    }
    // Done as the final user, who must therefore be able to enter the directory. An empty cwd
    // keeps the inherited one.
    if (cwd[0] != 0 && chdir(cwd) != 0) {
      std::perror("pty harness: chdir");
      _exit(127);
    }
    execve(path, argv, envp);
    std::perror("pty harness: exec");
    // 127 is the status shells give for a command that could not be run. _exit() keeps the copied
    // test process from running its exit handlers.
    _exit(127);
  }
  if (input_fd >= 0) close(input_fd);
  // The child makes the same two calls. Whichever process runs first, the program has its own
  // group and the foreground before kStarted goes out.
  setpgid(pid, pid);
  tcsetpgrp(slave, pid);
  report(report_fd, kStarted, pid);
  for (;;) {
    int status = 0;
    // WUNTRACED makes waitpid() return for a stop as well as for an end.
    if (waitpid(pid, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      _exit(1);
    }
    if (WIFSTOPPED(status)) {
      tcsetpgrp(slave, getpgrp());
      report(report_fd, kStopped, WSTOPSIG(status));
      char c = 0;
      // Sleeps until the test sends a byte, and whatever byte comes means go on. A closed pipe
      // means the Pty is gone, so the whole group is killed.
      if (read(control_fd, &c, 1) != 1) kill(-pid, SIGKILL);
      // The terminal is handed back before SIGCONT, or the program could wake in the background
      // and be stopped again at its first read.
      tcsetpgrp(slave, pid);
      kill(-pid, SIGCONT);
      continue;
    }
    tcsetpgrp(slave, getpgrp());
    // The raw wait status is sent; wait_exit() takes it apart.
    report(report_fd, kEnded, status);
    break;
  }
  char c = 0;
  // The shell stays after the program's end and keeps the terminal open, so its unread input can
  // still be asked for. The loop ends when the test closes the control pipe.
  while (read(control_fd, &c, 1) == 1) {
    if (c != kDrain) continue;
    std::string left;
    char buf[4096];
    pollfd in{slave, POLLIN, 0};
    // Takes only what is ready now. The read size shrinks as `left` grows, so the total cannot
    // pass the 4096 bytes that report() has room for.
    while (::poll(&in, 1, 0) > 0 && (in.revents & POLLIN) && left.size() < 4096) {
      const ssize_t n = read(slave, buf, sizeof buf - left.size());
      if (n <= 0) break;
      left.append(buf, static_cast<std::size_t>(n));
    }
    report(report_fd, kLeftover, static_cast<int>(left.size()), left);
  }
  _exit(0);
}

// Makes bytes readable in failure messages: Esc [ 6 n becomes \e[6n and byte 9B becomes \x9B.
// UTF-8 characters come out byte by byte. The cast keeps bytes from 0x80 up from turning negative
// where char is signed.
std::string printable(std::string_view bytes) {
  std::string s;
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == 0x1B) {
      s += "\\e";
    } else if (b < 0x20 || b >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      s += buf;
    } else {
      s += ch;
    }
  }
  return s;
}

}  // namespace

// The signal is looked at first; the code counts only when the signal is 0.
std::ostream& operator<<(std::ostream& os, const ExitStatus& s) {
  if (s.signal != 0) return os << "killed by signal " << s.signal;
  if (s.code < 0) return os << "still running";
  return os << "exit status " << s.code;
}

// Returns once the shell has reported the program's pid, and throws if a step on the way fails. A
// program that cannot be executed still counts as started and shows up as exit status 127.
Pty::Pty(PtyOptions options)
    : options_(std::move(options)), screen_(options_.columns, options_.rows) {
  static const bool kIgnorePipe = [] {
    ::signal(SIGPIPE, SIG_IGN);  // a write to a dead shell's pipe fails instead of killing
    return true;
  }();
  (void)kIgnorePipe;

  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(options_.columns);
  ws.ws_row = static_cast<unsigned short>(options_.rows);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
  // Read before the fork, so these are the modes as no program has touched them yet.
  tcgetattr(master_, &before_);

  int report_pipe[2], control_pipe[2], input_pipe[2] = {-1, -1};
  // An input that is given but empty still gets its pipe, and the program then reads end of file
  // at once.
  if (pipe2(report_pipe, O_CLOEXEC) != 0 || pipe2(control_pipe, O_CLOEXEC) != 0 ||
      (options_.input && pipe2(input_pipe, O_CLOEXEC) != 0)) {
    throw std::runtime_error("pipe");
  }

  // Everything the child needs is made before fork().
  std::string path = options_.program.find('/') != std::string::npos
                         ? options_.program
                         : std::string(VRX_BIN_DIR) + "/" + options_.program;
  // Stays null unless the test asked to drop root and really runs as root; run_shell() then leaves
  // the ids alone.
  const passwd* user = nullptr;
  if (options_.without_root && geteuid() == 0) {
    user = getpwnam("nobody");
    if (user == nullptr) throw std::runtime_error("no user nobody to run the program as");
    // The build may lie where only root may go (a checkout under /root): the user runs a
    // copy of the program in a directory of its own.
    namespace fs = std::filesystem;
    // mkdtemp() writes the final name over the X's in place, hence a string of its own.
    std::string dir = (fs::temp_directory_path() / "pty_program_XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) throw std::runtime_error("mkdtemp " + dir);
    staged_ = dir;
    // mkdtemp() makes the directory for its owner alone; the other user needs to read and enter
    // it.
    fs::permissions(staged_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    const fs::path copy = staged_ / fs::path(path).filename();
    fs::copy_file(path, copy);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    path = copy.string();
  }
  std::vector<std::string> args{path};
  args.insert(args.end(), options_.args.begin(), options_.args.end());
  // The environment is built from scratch, with only HOME taken from the test's own, so a
  // developer's settings do not change results. The options are assigned afterwards and win over
  // these defaults.
  std::map<std::string, std::string> env{{"PATH", "/usr/local/bin:/usr/bin:/bin"},
                                         {"HOME", std::getenv("HOME") ? std::getenv("HOME") : "/"},
                                         {"TERM", "xterm-256color"},
                                         {"LC_ALL", "C.UTF-8"}};
  for (const auto& [name, value] : options_.env) env[name] = value;
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  // The pointers lead into args and env_strings, which must not change from here to the fork.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  shell_ = fork();
  if (shell_ < 0) throw std::runtime_error("fork");
  if (shell_ == 0) {
    close(master_);
    close(report_pipe[0]);
    // If the shell kept this write end, its read of the control pipe would never see the pipe
    // closed.
    close(control_pipe[1]);
    if (input_pipe[1] >= 0) close(input_pipe[1]);
    run_shell(slave, report_pipe[1], control_pipe[0], input_pipe[0], path.c_str(), argv.data(),
              envp.data(), options_.cwd.c_str(), user);
  }
  // From here only the shell and what it starts hold the terminal's side open, so the master can
  // notice when they are gone.
  close(slave);
  close(report_pipe[1]);
  close(control_pipe[0]);
  report_ = report_pipe[0];
  control_ = control_pipe[1];
  if (options_.input) {
    close(input_pipe[0]);
    write_fully(input_pipe[1], options_.input->data(), options_.input->size());
    // Closing the last write end is what gives the program end of file after these bytes.
    close(input_pipe[1]);
  }
  // pump() reads until nothing is left, which would block without this. The shell's end of the
  // report pipe is a separate open file and keeps blocking.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(report_, F_SETFL, fcntl(report_, F_GETFL) | O_NONBLOCK);
  const auto started = wait_until([this] { return program_ > 0; }, "the program to start");
  if (!started) throw std::runtime_error(started.message());
}

// Kills a program still running, lets the shell leave, reaps it, and only then closes the report
// pipe, so a last report still has a reader.
Pty::~Pty() {
  // The bytes on the wire, beyond what the screen shows: each line end arrives once (the
  // program must not send CR LF where the terminal adds a CR to each LF itself).
  if (const std::size_t at = output_.find("\r\r\n"); at != std::string::npos) {
    ADD_FAILURE() << "a line end arrived as CR CR LF, at byte " << at << " of the output: "
                  << printable(std::string_view(output_).substr(at > 40 ? at - 40 : 0, 60));
  }
  // Skipped once the end is reported, because the number could by then belong to other processes.
  if (program_ > 0 && !wait_status_) kill(-program_, SIGKILL);
  if (control_ >= 0) close(control_);  // the shell leaves when its command pipe closes
  if (shell_ > 0) {
    int status = 0;
    while (waitpid(shell_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (report_ >= 0) close(report_);
  if (master_ >= 0) close(master_);
  if (!staged_.empty()) {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(staged_, ignored);
  }
}

// After hang_up() there is no master, and what is typed is dropped.
void Pty::send(std::string_view bytes) {
  if (master_ >= 0) write_fully(master_, bytes.data(), bytes.size());
}

// A pipe keeps no message borders, so bytes gather in reports_ and only whole reports are taken
// off. A leftover report of 3 bytes needs 8 in all; with 6 there, it returns and leaves them for
// the next call.
void Pty::read_reports() {
  char buf[4096];
  for (;;) {
    const ssize_t n = read(report_, buf, sizeof buf);
    if (n <= 0) break;
    reports_.append(buf, static_cast<std::size_t>(n));
  }
  while (reports_.size() >= 5) {
    int number = 0;
    std::memcpy(&number, reports_.data() + 1, 4);
    const char kind = reports_[0];
    std::size_t used = 5;
    if (kind == kLeftover) {
      if (reports_.size() < 5 + static_cast<std::size_t>(number)) return;
      leftover_ = reports_.substr(5, static_cast<std::size_t>(number));
      used += static_cast<std::size_t>(number);
    } else if (kind == kStarted) {
      program_ = number;
    } else if (kind == kStopped) {
      stopped_ = true;
    } else if (kind == kEnded) {
      wait_status_ = number;
    }
    reports_.erase(0, used);
  }
}

// Waits up to `wait` for output or a report, then takes all that is there. Output is kept twice:
// raw in output_ and drawn in screen_. After hang_up() master_ is -1, which poll() passes over.
void Pty::pump(Millis wait) {
  pollfd fds[2] = {{master_, POLLIN, 0}, {report_, POLLIN, 0}};
  ::poll(fds, 2, static_cast<int>(wait.count()));
  if (master_ >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    char buf[65536];
    for (;;) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;  // EAGAIN: all read; EIO: nobody holds the terminal any more
      output_.append(buf, static_cast<std::size_t>(n));
      screen_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    }
  }
  if (fds[1].revents != 0) read_reports();
}

testing::AssertionResult Pty::wait_until(const std::function<bool()>& done, std::string_view what,
                                         Millis timeout) {
  return wait(done, what, timeout, /*give_up_at_end=*/true);
}

// The condition is tested before the deadline, so even a zero timeout gets one test on fresh data.
// With give_up_at_end the program's end fails the wait at once instead of using up the timeout.
testing::AssertionResult Pty::wait(const std::function<bool()>& done, std::string_view what,
                                   Millis timeout, bool give_up_at_end) {
  const auto deadline = Clock::now() + timeout;
  pump(Millis(0));
  while (!done()) {
    const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now());
    if (left <= Millis(0)) {
      return testing::AssertionFailure()
             << "timed out after " << timeout.count() << " ms waiting for " << what
             << "; the program " << (wait_status_ ? "has ended" : "still runs") << "; the screen:\n"
             << screen_.dump();
    }
    if (wait_status_ && give_up_at_end) {
      // pump() reads the terminal before the reports, so output written between those two reads
      // may still be waiting when the end is known.
      pump(Millis(0));  // the last output
      if (done()) break;
      return testing::AssertionFailure() << "the program ended (wait status " << *wait_status_
                                         << ") before " << what << "; the screen:\n"
                                         << screen_.dump();
    }
    // The 50 ms limit has the condition tested again even when nothing arrives.
    pump(std::min(left, Millis(50)));
  }
  return testing::AssertionSuccess();
}

// Matches when the row, read from `column`, begins with the text; more may follow it. Lengths are
// in UTF-8 bytes, not columns.
testing::AssertionResult Pty::wait_for_text(int column, int row, std::string_view utf8,
                                            Millis timeout) {
  const std::string want(utf8);
  return wait_until(
      [&] {
        return screen_.row_text(row, column, screen_.columns()).compare(0, want.size(), want) == 0;
      },
      "\"" + want + "\" at column " + std::to_string(column) + ", row " + std::to_string(row),
      timeout);
}

// `since` is an offset into the raw output: pass its size taken before an action, and earlier
// matches do not count.
testing::AssertionResult Pty::wait_for_output(std::string_view bytes, std::size_t since,
                                              Millis timeout) {
  const std::string want(bytes);
  return wait_until([&] { return output_.find(want, since) != std::string::npos; },
                    "the output " + printable(want), timeout);
}

// pump() returns as soon as something arrives, so the time left is worked out anew until the span
// is over.
void Pty::read_for(Millis span) {
  const auto end = Clock::now() + span;
  for (auto left = span; left > Millis(0);
       left = std::chrono::duration_cast<Millis>(end - Clock::now())) {
    pump(left);
  }
}

// A timeout gives a default ExitStatus, not an exception, so the caller's comparison is what
// fails.
ExitStatus Pty::wait_exit(Millis timeout) {
  if (!wait_until([this] { return wait_status_.has_value(); }, "the program's end", timeout)) {
    return {};
  }
  pump(Millis(0));
  const int st = *wait_status_;
  if (WIFEXITED(st)) return ExitStatus::exited(WEXITSTATUS(st));
  if (WIFSIGNALED(st)) return ExitStatus::killed(WTERMSIG(st));
  return {};
}

bool Pty::running() {
  pump(Millis(0));
  return !wait_status_;
}

testing::AssertionResult Pty::wait_stopped(Millis timeout) {
  return wait_until([this] { return stopped_; }, "the program to stop", timeout);
}

// Call it after wait_stopped(): a command sent to a running program stays in the pipe and would
// end its next stop at once. Clearing stopped_ makes the next wait look for a new stop.
void Pty::resume() {
  stopped_ = false;
  control(kContinue);
}

void Pty::control(char command) { write_fully(control_, &command, 1); }

// Goes to the program alone, not to its process group.
void Pty::signal(int sig) { kill(program_, sig); }

void Pty::resize(int columns, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  // The model is resized first, so what the program redraws after SIGWINCH lands on a screen of
  // the new size.
  screen_.resize(columns, rows);
  ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH to the foreground job
}

// Closing the master hangs up the terminal, and the foreground job gets SIGHUP. The -1 tells
// send(), pump() and the destructor that it is gone.
void Pty::hang_up() {
  close(master_);
  master_ = -1;
}

// The terminal's own side, opened afresh: its output's flow control belongs to it.
namespace {
// Returns -1 on failure; the caller closes the descriptor. O_NOCTTY keeps the terminal from
// becoming the test process's own.
int open_terminal_side(int master) {
  char name[128];
  if (ptsname_r(master, name, sizeof name) != 0) return -1;
  return open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}
}  // namespace

void Pty::stop_output(bool stop) {
  const int side = open_terminal_side(master_);
  if (side < 0) throw std::runtime_error("cannot open the terminal's side");
  // Works like Ctrl-S and Ctrl-Q: output is held back until it is started again.
  tcflow(side, stop ? TCOOFF : TCOON);
  close(side);
}

// On Linux, asking the master gives the modes of the terminal's side, so they can be read after
// the program has ended.
termios Pty::modes() const {
  termios t{};
  tcgetattr(master_, &t);
  return t;
}

// Meant for after the program's end, when the shell answers kDrain; hence a wait that does not
// give up at that end. "(no answer)" tells a timeout from input that was empty.
std::string Pty::leftover_input(Millis timeout) {
  leftover_.reset();
  control(kDrain);
  if (!wait([this] { return leftover_.has_value(); }, "the leftover input", timeout, false)) {
    return "(no answer)";
  }
  return *leftover_;
}

namespace {

// A blank on black shows nothing, nor does a black glyph on black; a blank on blue does show. The
// default background counts as black.
bool shows_nothing(const CellView& c) {
  const bool black_background = c.bg.is_default || pc_color(c.bg, 0) == 0;
  const bool blank = c.glyph == U' ' || c.glyph == 0 || c.glyph == U'\u00A0';
  return black_background && (blank || pc_color(c.fg, 7) == 0);
}

// The first cell of `row` that shows something, or 0.
int first_shown(const Pty& p, int row) {
  for (int column = 1; column <= p.screen().columns(); ++column) {
    if (!shows_nothing(p.cell(column, row))) return column;
  }
  return 0;
}

}  // namespace

// Three things must hold: the cursor is in column 1, nothing shows from its row down, and the row
// above it shows something. A cursor in row 1 has no row above to test.
testing::AssertionResult below_the_picture(const Pty& p) {
  const CursorView at = p.cursor();
  const std::string where =
      " (the cursor at " + std::to_string(at.column) + "," + std::to_string(at.row) + ")\n";
  if (at.column != 1) return testing::AssertionFailure() << "not in column 1" << where << p.dump();
  for (int row = at.row; row <= p.screen().rows(); ++row) {
    if (const int column = first_shown(p, row); column != 0) {
      return testing::AssertionFailure() << "the picture goes on below the cursor, at (" << column
                                         << "," << row << ")" << where << p.dump();
    }
  }
  if (at.row > 1 && first_shown(p, at.row - 1) == 0) {
    return testing::AssertionFailure() << "an empty row above the cursor" << where << p.dump();
  }
  return testing::AssertionSuccess();
}

// The table only names the common flags for the message; the verdict comes from the full
// comparison below. If only a c_cc entry differs, the message says "(other fields)".
testing::AssertionResult same_modes(const termios& a, const termios& b) {
  struct Flag {
    tcflag_t termios::*field;
    tcflag_t bit;
    const char* name;
  };
  static const Flag kFlags[] = {
      {&termios::c_lflag, ECHO, "ECHO"},   {&termios::c_lflag, ICANON, "ICANON"},
      {&termios::c_lflag, ISIG, "ISIG"},   {&termios::c_lflag, IEXTEN, "IEXTEN"},
      {&termios::c_iflag, IXON, "IXON"},   {&termios::c_iflag, ICRNL, "ICRNL"},
      {&termios::c_oflag, OPOST, "OPOST"}, {&termios::c_oflag, ONLCR, "ONLCR"},
  };
  std::string diff;
  for (const Flag& f : kFlags) {
    if (((a.*f.field) & f.bit) != ((b.*f.field) & f.bit)) diff += std::string(" ") + f.name;
  }
  const bool equal = a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
                     a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
                     cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
  if (equal) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "terminal modes differ:" << (diff.empty() ? " (other fields)" : diff);
}

// Works from a list of what is allowed: a few CSI sequences, CR, LF, BS, BEL, printable ASCII and
// well-formed UTF-8. Whatever else turns up is returned in readable form, so an empty result means
// nothing foreign.
std::vector<std::string> foreign_output(std::string_view out) {
  std::vector<std::string> foreign;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b == 0x1B) {
      std::size_t j = i + 1;
      // Only Esc [ can pass. Another opening is reported as a piece of three bytes, and the scan
      // goes on after it: for Esc ] 0 ; that is at the semicolon.
      bool ok = j < out.size() && out[j] == '[';
      std::string params, inter;
      for (++j; ok && j < out.size(); ++j) {
        const char c = out[j];
        if ((c >= '0' && c <= '9') || c == ';' || c == '?')
          params += c;
        else if (c == ' ')
          inter += c;
        else
          break;
      }
      // A sequence cut off by the end of the output gets 0 here, which fits none of the cases
      // below.
      const char fin = j < out.size() ? out[j] : 0;
      const bool plain = params.find('?') == std::string::npos && inter.empty();
      // So Esc[2J and Esc[?25l pass, while Esc[J, Esc[6n and Esc[?1049h do not.
      ok =
          ok &&
          ((plain && std::string_view("HABCDGm").find(fin) != std::string_view::npos && fin != 0) ||
           (plain && fin == 'J' && params == "2") || (plain && fin == 'K' && params.empty()) ||
           (plain && fin == 'b' && !params.empty() && params.find(';') == std::string::npos) ||
           ((fin == 'h' || fin == 'l') && (params == "?25" || params == "?2026")) ||
           (fin == 'q' && inter == " " && params.size() == 1));
      if (!ok) foreign.push_back("sequence " + printable(out.substr(i, j + 1 - i)));
      i = j;
    } else if (b == '\r' || b == '\n' || b == '\b' || b == '\a') {
      continue;
    } else if (b < 0x20 || b == 0x7F) {
      foreign.push_back("control byte " + printable(out.substr(i, 1)));
    } else if (b >= 0x80) {
      // A UTF-8 character, neither overlong nor a C1 control.
      const std::size_t extra = b >= 0xF8 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
      // A stray continuation byte such as a raw 9B has extra 0 and fails. For E2 96 88 extra is 2,
      // the mask is 0x0F, and the value grows from 0x2 through 0x96 to 0x2588.
      bool ok = extra > 0 && i + extra < out.size();
      char32_t cp = b & (0x3Fu >> extra);
      for (std::size_t k = 1; ok && k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(out[i + k]);
        ok = (c & 0xC0) == 0x80;
        cp = (cp << 6) | (c & 0x3Fu);
      }
      // The least value that needs each length: C0 80 decodes to 0, below 0x80, and is overlong.
      // C2 9B is well formed but gives 0x9B, a C1 control, and fails too.
      constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
      ok = ok && cp >= kLeast[extra] && !(cp >= 0x80 && cp <= 0x9F);
      if (!ok) foreign.push_back("bad UTF-8 " + printable(out.substr(i, 4)));
      // After a bad character only one byte is skipped, so the bytes behind it are judged on their
      // own.
      i += ok ? extra : 0;
    }
  }
  return foreign;
}

}  // namespace e2e
