/*
 * Drives telnet sessions against a program on the loopback interface and works out, from a
 * scripted run, the files such a session should leave. call() gives each caller a thread, which
 * opens a Client, waits for the program's first question and types the keys with random gaps.
 * Received bytes go from pump() through telnet_recv() to on_event(), which collects the text and
 * answers the server. A Server either leaves the listening to systemd-socket-activate or spawns
 * the sessions from accept_loop(). That loop's thread works on the list of children until
 * sessions_left() joins it, and the usage and peak figures are filled in there.
 */
#include "board_load.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libtelnet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>

#include "core/scripted_host.h"
#include "generator/flow.h"
#include "package/package.h"
#include "package/worked_example.h"
#include "scratch_dir.h"
#include "screen_marks.h"

extern char** environ;

namespace board_load {
namespace {

using Clock = std::chrono::steady_clock;

// A NUL takes the byte after it into the same key, so NUL, 0x67, CR gives two keys of two bytes
// and one byte. A NUL at the very end has nothing to pair with and stays a key of one byte.
std::vector<std::string> split_keys(std::string_view dos) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < dos.size();) {
    const std::size_t n = dos[i] == '\0' && i + 1 < dos.size() ? 2 : 1;
    keys.emplace_back(dos.substr(i, n));
    i += n;
  }
  return keys;
}

// The text of `data` with every CSI sequence taken out.
std::string without_sequences(std::string_view data) {
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\x1b' && i + 1 < data.size() && data[i + 1] == '[') {
      // Steps past ESC and the bracket, then runs to the final byte (0x40 to 0x7E), which the
      // loop's own ++i drops. A sequence cut off at the end of the data is dropped as far as it
      // goes, so half a sequence does not show up as text.
      i += 2;
      while (i < data.size() && !(data[i] >= 0x40 && data[i] <= 0x7E)) ++i;
      continue;
    }
    out += data[i];
  }
  return out;
}

}  // namespace

Program brivolox() {
  return {"brivolox", package::run, split_keys(package::testing::kWorkedKeys),
          std::string(screen_marks::kWelcomeQuestion)};
}

Program vrxapp() {
  using namespace std::string_literals;
  // The s suffix keeps the length of two; as a plain C string the literal would end at its leading
  // NUL and be empty. 0x67 is 103, the scan code terminal_bytes() turns into ESC [21;5~.
  const std::string f10 = "\0\x67"s;  // Ctrl+F10 ends a page
  const std::string general = "Zed\rAnn Lee\r12-5\r555-0100\r555-0101\rPC\r2400\r40\rVRX" + f10;
  const std::string interest = "3\r2\rRed Fox\rBlue Jay\rThe Den\rFox Hole\rLogos" + f10;
  return {"vrxapp", generator::run, split_keys("\r\r1\r" + general + interest + "\r"),
          "Press Return"};
}

std::string terminal_bytes(std::string_view key) {
  // Ordinary keys go out as they are; a NUL with a scan code is looked up below.
  if (key.size() != 2 || key[0] != '\0') return std::string(key);
  switch (static_cast<unsigned char>(key[1])) {
    case 72:
      return "\x1b[A";
    case 80:
      return "\x1b[B";
    case 75:
      return "\x1b[D";
    case 77:
      return "\x1b[C";
    case 71:
      return "\x1b[H";
    case 79:
      return "\x1b[K";
    case 103:
      return "\x1b[21;5~";
    default:
      // A scan code without an entry gives no bytes, yet call() still counts the key as sent. A
      // new key in a worked example needs its case here.
      return "";
  }
}

Files files_in(const std::filesystem::path& dir) {
  Files files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    // Subdirectories are skipped, not searched, so the bare file name is enough as the map's key.
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
  }
  return files;
}

Files expected_files(const Program& program, std::size_t n) {
  vrx_testing::ScratchDir dir("expected", vrx_testing::ScratchDir::Enter::yes);
  console::ScriptedHost host;
  // An n beyond the worked example types all its keys; 0 types none.
  for (std::size_t i = 0; i < n && i < program.keys.size(); ++i) {
    // Keys arrive 10 ms apart in the script's time: the first at 10, the second at 20, the third
    // at 30.
    host.type_at(console::Millis(10 * static_cast<int>(i + 1)), program.keys[i]);
  }
  console::dos::run_program(host, {}, program.entry);
  return files_in(dir.path());
}

// ---- Client ----

Client::Client(int port, int columns, int rows, std::string ttype)
    : columns_(columns), rows_(rows), ttype_(std::move(ttype)) {
  // Each row holds the option, our side's answer and what we ask of the server's side: the server
  // may echo and suppress go-ahead, and we offer window size and terminal type. The table is
  // static because libtelnet keeps a pointer to it, and the -1 row ends it.
  static const telnet_telopt_t options[] = {{TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
                                            {TELNET_TELOPT_SGA, TELNET_WONT, TELNET_DO},
                                            {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
                                            {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
                                            {-1, 0, 0}};
  // libtelnet answers WONT to a DO for an option missing from the table.
  static const telnet_telopt_t refusing[] = {{TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
                                             {TELNET_TELOPT_SGA, TELNET_WONT, TELNET_DO},
                                             {-1, 0, 0}};
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    error_ = std::string("connect: ") + std::strerror(errno);
    ::close(fd_);
    // With fd_ back at -1 and telnet_ still null, connected() is false, and send(), resize() and
    // pump() do nothing.
    fd_ = -1;
    return;
  }
  sockaddr_in local{};
  socklen_t len = sizeof local;
  // The kernel picks the local port during connect(), so it can be read only now. spool_dir_of()
  // finds a caller's directory by it.
  getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len);
  local_port_ = ntohs(local.sin_port);
  // An empty ttype selects the table without window size and terminal type. libtelnet holds `this`
  // for its callbacks, so the object must stay at its address, which the deleted copy operations
  // ensure.
  telnet_ = telnet_init(ttype_.empty() ? refusing : options, &Client::on_event, 0, this);
}

Client::~Client() {
  if (telnet_ != nullptr) telnet_free(telnet_);
  if (fd_ >= 0) ::close(fd_);
}

// Runs inside telnet_recv() for what came in and inside telnet_send() and the other sending calls
// for what must go out. It is static because libtelnet takes a plain function; self_ptr is the
// Client given to telnet_init().
void Client::on_event(telnet_t* t, telnet_event_t* ev, void* self_ptr) {
  auto* self = static_cast<Client*>(self_ptr);
  switch (ev->type) {
    case TELNET_EV_DATA:
      self->data_.append(ev->data.buffer, ev->data.size);
      if (self->answers_) self->follow_cursor(std::string_view(ev->data.buffer, ev->data.size));
      break;
    case TELNET_EV_SEND:
      // In split mode the bytes are only queued here. send_due() puts them on the wire, so nothing
      // leaves until pump() runs.
      if (self->split_) {
        if (self->outgoing_.empty()) self->next_send_ = Clock::now();  // a gap before each
        self->outgoing_.append(ev->data.buffer, ev->data.size);
        break;
      }
      // send() may take fewer bytes than offered, hence the loop. MSG_NOSIGNAL turns a vanished
      // server into an error return instead of a SIGPIPE that would end the whole test process.
      for (std::string_view b(ev->data.buffer, ev->data.size); !b.empty();) {
        const ssize_t n = ::send(self->fd_, b.data(), b.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        b.remove_prefix(static_cast<std::size_t>(n));
      }
      break;
    case TELNET_EV_DO:
      if (ev->neg.telopt == TELNET_TELOPT_NAWS) {
        // NAWS wants two bytes for each dimension, high byte first: 80 columns go as 0 and 80, 300
        // as 1 and 44.
        const char size[4] = {
            static_cast<char>(self->columns_ >> 8), static_cast<char>(self->columns_ & 0xFF),
            static_cast<char>(self->rows_ >> 8), static_cast<char>(self->rows_ & 0xFF)};
        telnet_subnegotiation(t, TELNET_TELOPT_NAWS, size, 4);
      }
      break;
    case TELNET_EV_TTYPE:
      if (ev->ttype.cmd == TELNET_TTYPE_SEND) telnet_ttype_is(t, self->ttype_.c_str());
      break;
    case TELNET_EV_ERROR:
      self->error_ = ev->error.msg;
      break;
    default:
      break;
  }
}

// Walks the output one byte at a time. sequence_ and the position outlive the call, so an escape
// sequence split between two reads is picked up where it stopped.
void Client::follow_cursor(std::string_view data) {
  for (const char ch : data) {
    const auto b = static_cast<unsigned char>(ch);
    if (!sequence_.empty()) {
      sequence_ += ch;
      if (sequence_.size() == 2 && ch != '[') {
        sequence_.clear();  // ESC and one byte
      } else if (sequence_.size() > 2 && b >= 0x40 && b <= 0x7E) {
        // Cuts off ESC [ in front and the final byte behind: ESC [12;40H has 8 bytes, and the 5
        // from index 2 are "12;40", row 12 and column 40.
        const std::string params = sequence_.substr(2, sequence_.size() - 3);
        if (ch == 'H' || ch == 'f') {
          const std::size_t semi = params.find(';');
          // A missing or zero number counts as 1, since atoi() gives 0 for an empty string and
          // max() lifts it; a bare ESC [H is thus row 1, column 1.
          row_ = std::max(1, std::atoi(params.substr(0, semi).c_str()));
          column_ =
              semi == std::string::npos ? 1 : std::max(1, std::atoi(params.c_str() + semi + 1));
        } else if (ch == 'n' && params == "6") {
          // The reply is made at this point in the stream, so it reports the position where the
          // request stood and not the one after the rest of the buffer.
          send("\x1b[" + std::to_string(row_) + ";" + std::to_string(column_) + "R");
        }
        sequence_.clear();
      }
    } else if (b == 0x1b) {
      sequence_ = "\x1b";
    } else if (b == '\r') {
      column_ = 1;
    } else if (b == '\b') {
      column_ = std::max(1, column_ - 1);
    } else if (b >= 0x20 && b != 0x7F && (!answers_utf8_ || (b & 0xC0) != 0x80)) {
      ++column_;  // a continuation byte of UTF-8 takes no cell of its own
    }
  }
}

void Client::resize(int columns, int rows) {
  // Stored even when nothing can be sent, so a DO NAWS that comes later is answered with the new
  // size.
  columns_ = columns;
  rows_ = rows;
  const char size[4] = {static_cast<char>(columns >> 8), static_cast<char>(columns & 0xFF),
                        static_cast<char>(rows >> 8), static_cast<char>(rows & 0xFF)};
  if (telnet_ != nullptr && !closed_) telnet_subnegotiation(telnet_, TELNET_TELOPT_NAWS, size, 4);
}

// Call it before the first pump() if the answers to the server's opening options are to be split
// too, as those are produced while reading.
void Client::split_sends(unsigned seed, Millis max_gap) {
  split_ = true;
  split_state_ = seed;
  split_max_ = max_gap;
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // each byte its own segment
}

void Client::send_due() {
  // Sends as many bytes as are due by now; gaps of 0 let several go in one call.
  while (!outgoing_.empty() && Clock::now() >= next_send_) {
    if (::send(fd_, outgoing_.data(), 1, MSG_NOSIGNAL) != 1) {
      outgoing_.clear();  // the server is gone
      return;
    }
    outgoing_.erase(0, 1);
    split_state_ = split_state_ * 1103515245u + 12345u;  // the seed's own sequence of gaps
    // The low bits of such a generator repeat quickly, so the gap is taken from bit 8 up. The +1
    // makes the largest gap reachable: seed 0 gives state 12345, 12345 >> 8 is 48, and with a
    // maximum of 10 ms the gap is 48 % 11 = 4 ms.
    next_send_ = Clock::now() + Millis((split_state_ >> 8) % (split_max_.count() + 1));
  }
}

void Client::send(std::string_view bytes) {
  if (telnet_ != nullptr && !closed_) telnet_send(telnet_, bytes.data(), bytes.size());
}

// Keeps reading for the whole of `wait` and does not return at the first data. The time left is
// taken before poll(), so even a wait of 0 makes one pass and reads what is already there.
bool Client::pump(Millis wait) {
  if (fd_ < 0 || closed_) return false;
  const auto until = Clock::now() + wait;
  for (;;) {
    send_due();
    const auto left = std::chrono::duration_cast<Millis>(until - Clock::now()).count();
    // Clamped at 0 because poll() takes a negative timeout as waiting without end.
    long timeout = std::max<long>(0, left);
    if (!outgoing_.empty()) {
      // Rounded up: with 0.4 ms to go, rounding down would give poll() a timeout of 0 and the loop
      // would spin until the byte was due.
      const auto next = std::chrono::ceil<Millis>(next_send_ - Clock::now()).count();
      timeout = std::min(timeout, std::max<long>(0, next));
    }
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(timeout));
    if (r > 0) {
      char buf[8192];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      // An orderly close (0) and an error such as a reset (negative) both end the connection; the
      // data collected so far stays readable.
      if (n <= 0) {
        closed_ = true;
        return false;
      }
      wire_bytes_ += static_cast<std::size_t>(n);
      telnet_recv(telnet_, buf, static_cast<std::size_t>(n));
    }
    if (left <= 0) return true;
  }
}

// Looks at done() between slices of 50 ms, so it can overrun the timeout by about one slice. The
// last call of done() counts what arrived in the final slice.
bool Client::read_until(const std::function<bool()>& done, Millis timeout) {
  const auto until = Clock::now() + timeout;
  while (!done() && !closed_ && Clock::now() < until) pump(Millis(50));
  return done();
}

bool Client::hang_up_and_drain(Millis timeout) {
  // Closes just the sending half: the server sees the end of its input, while its remaining output
  // can still be read here.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
  return read_until([this] { return closed_; }, timeout);
}

// ---- Server ----

int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  // The address was bound with port 0, which makes the kernel choose a free one; this reads back
  // its choice.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

namespace {

// The pointers refer to the strings in argv, which outlive the call, and the list must end with a
// null. args[0] is used as a path, without a search through PATH. Returns -1 on failure.
pid_t spawn(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], actions, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

// The children of `parent` by /proc.
int children_of(pid_t parent) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The command name stands in parentheses and may itself hold spaces or ')', so the fields are
    // counted from the last one: "12 (a) b) S 7" gives state S and parent 7.
    const std::size_t close = stat.rfind(')');
    // A process that ended after the directory was listed gives no text and is passed over.
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    // A zombie has ended and just awaits its parent's wait, so it is not a running session.
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent &&
        state != 'Z') {
      ++n;
    }
  }
  return n;
}

}  // namespace

Server::Server(Kind kind, const std::string& program, std::vector<std::string> args)
    : kind_(kind), program_(program), args_(std::move(args)) {
  if (kind == Kind::socket_activate) {
    // The port is found free, then handed to the activator; a clash only fails the start.
    const int port = free_port();
    std::vector<std::string> argv = {"/usr/bin/systemd-socket-activate",  "--inetd", "-l",
                                     "127.0.0.1:" + std::to_string(port), "-a",      program_};
    argv.insert(argv.end(), args_.begin(), args_.end());
    // Its messages go to a file, where "Listening on" says it is ready (a trial connection
    // would start a session).
    char log[] = "/tmp/socket_activate_XXXXXX";
    const int log_fd = ::mkstemp(log);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, log_fd, 2);
    activator_ = spawn(argv, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // Up to 400 looks 25 ms apart, about 10 seconds. port_ is set only when the message appears,
    // so after a failed spawn or a timeout it stays 0 and ready() is false.
    for (int i = 0; i < 400 && activator_ > 0; ++i) {
      std::ifstream in(log);
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      if (text.find("Listening on") != std::string::npos) {
        port_ = port;
        break;
      }
      ::poll(nullptr, 0, 25);
    }
    ::close(log_fd);
    ::unlink(log);
    return;
  }
  // Non-blocking, because accept_loop() accepts until no caller is left; a blocking accept there
  // would hang and miss the stop pipe.
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listen_fd_, 1024);  // callers arriving all at once wait here, not in SYN retries
  socklen_t len = sizeof addr;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) return;
  // Started last, as the loop uses the listening socket and the pipe. From here until the join in
  // sessions_left(), this thread changes children_ and the sampled peaks.
  thread_ = new std::thread([this] { accept_loop(); });
}

// The figure in KiB that `field` ("VmHWM:", "Pss:") gives in /proc/PID/`file` of a running
// process; 0 when it has gone.
static long proc_kib(pid_t pid, const char* file, std::string_view field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    // The field must start the line, and its colon keeps "Pss:" from matching "Pss_Anon:". atol()
    // skips the blanks and stops before the unit.
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + field.size());
  }
  return 0;
}

void Server::accept_loop() {
  // Set a second back so that the first pass samples at once.
  auto sampled = Clock::now() - std::chrono::seconds(1);
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    // The timeout of 50 ms keeps the sampling going while no one connects.
    const int ready = ::poll(fds, 2, 50);
    // Every 50 ms for a few sessions; many are sampled less often, so that reading /proc
    // stays a small load beside them.
    const auto every = children_.size() > 100 ? Millis(500) : Millis(50);
    if (Clock::now() - sampled >= every) {
      sampled = Clock::now();
      for (pid_t pid : children_) {
        // An ended process reads as 0, which cannot lower a stored peak. Children are not reaped
        // until sessions_left(), so their process ids cannot pass to others while they are
        // sampled.
        hwm_kib_[pid] = std::max(hwm_kib_[pid], proc_kib(pid, "status", "VmHWM:"));
        pss_kib_[pid] = std::max(pss_kib_[pid], proc_kib(pid, "smaps_rollup", "Pss:"));
      }
    }
    if (ready <= 0) continue;
    // Checked before accepting, so callers still waiting at the stop get no session.
    if (fds[1].revents != 0) return;
    // Every connection waiting, one session each.
    for (int conn; (conn = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
      std::vector<std::string> argv = {program_};
      argv.insert(argv.end(), args_.begin(), args_.end());
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      // The connection becomes the session's standard input and output. The copies made by dup2 do
      // not carry the close-on-exec flag, while the original descriptor does and disappears at the
      // exec.
      posix_spawn_file_actions_adddup2(&actions, conn, 0);
      posix_spawn_file_actions_adddup2(&actions, conn, 1);
      // Our own copy of the connection is closed just after this; while it was open, the caller
      // would not see the line close when the session ends.
      const pid_t pid = spawn(argv, &actions);
      posix_spawn_file_actions_destroy(&actions);
      ::close(conn);
      if (pid > 0) children_.push_back(pid);
    }
  }
}

// For own_inetd this ends the accepting for good and empties the list of children, so a second
// call returns 0 and adds no figures.
int Server::sessions_left(Millis timeout) {
  const auto until = Clock::now() + timeout;
  if (kind_ == Kind::socket_activate) {
    int n = children_of(activator_);
    while (n > 0 && Clock::now() < until) {
      ::poll(nullptr, 0, 50);
      n = children_of(activator_);
    }
    return n;
  }
  if (thread_ != nullptr) {  // no more connections: the children list is final
    // One byte in the pipe wakes the poll() in accept_loop(), which then returns. The join has to
    // come before children_ is read below.
    [[maybe_unused]] const ssize_t w = ::write(stop_pipe_[1], "x", 1);
    auto* t = static_cast<std::thread*>(thread_);
    t->join();
    delete t;
    thread_ = nullptr;
  }
  int left = 0;
  for (pid_t pid : children_) {
    int status = 0;
    rusage ru{};
    pid_t r = 0;
    // wait4() with WNOHANG gives 0 while the child runs. All children share one deadline, and once
    // it has passed each remaining one still gets a single look.
    while ((r = ::wait4(pid, &status, WNOHANG, &ru)) == 0 && Clock::now() < until) {
      ::poll(nullptr, 0, 50);
    }
    if (r == pid) {
      // The three lists grow together, so one index means the same session in each.
      usage_.push_back(ru);
      peak_kib_.push_back(hwm_kib_[pid]);
      peak_pss_kib_.push_back(pss_kib_[pid]);
    } else {
      ++left;
    }
  }
  children_.clear();
  return left;
}

Server::~Server() {
  if (activator_ > 0) {
    ::kill(activator_, SIGTERM);
    ::waitpid(activator_, nullptr, 0);
  }
  if (thread_ != nullptr || !children_.empty()) {
    for (pid_t pid : children_) ::kill(pid, SIGKILL);
    // Besides reaping the killed sessions, this stops and joins the accepting thread, which must
    // be over before its socket and pipe are closed below.
    sessions_left(Millis(5000));
  }
  if (listen_fd_ >= 0) ::close(listen_fd_);
  for (int fd : stop_pipe_) {
    if (fd >= 0) ::close(fd);
  }
}

// ---- Callers ----

std::vector<CallerOutcome> call(int port, const Program& program, const LoadOptions& options) {
  // Sized in full before a thread starts: each writes to its own element, so no lock is needed and
  // no reference is moved by growth.
  std::vector<CallerOutcome> outcomes(static_cast<std::size_t>(options.callers));
  std::vector<std::thread> threads;
  for (int i = 0; i < options.callers; ++i) {
    // i is captured by value because the loop goes on changing it; the rest by reference, which
    // holds since all threads are joined before the return.
    threads.emplace_back([&, i] {
      CallerOutcome& out = outcomes[static_cast<std::size_t>(i)];
      // Gives each caller its own repeatable sequence: with seed 1, caller 3 starts from 7922.
      // Seeds next to each other share no starting value below 7920 callers.
      std::mt19937 random(options.seed * 7919u + static_cast<unsigned>(i));
      std::uniform_int_distribution<long> gap(options.min_gap.count(), options.max_gap.count());
      std::size_t keys = program.keys.size();
      if (options.drops) {
        // Stops one short of the full count, so a dropping caller does not finish the example; 0
        // means hanging up at the first question. The program needs at least one key, or the upper
        // bound would wrap.
        keys = std::uniform_int_distribution<std::size_t>(0, program.keys.size() - 1)(random);
      }
      const auto connected_at = Clock::now();
      Client c(port);
      if (!c.connected()) {
        out.problem = c.protocol_error();
        return;
      }
      if (options.answers_cursor_requests) c.answer_cursor_requests(false);
      out.local_port = c.local_port();
      if (!c.read_until(
              [&] {
                // Sequences are taken out first, as one in the middle of the question would break
                // the match.
                return without_sequences(c.data()).find(program.first_question) !=
                       std::string::npos;
              },
              Millis(60000))) {
        out.problem = "the first question never came";
        return;
      }
      out.first_screen = std::chrono::duration_cast<Millis>(Clock::now() - connected_at);
      for (std::size_t k = 0; k < keys && !c.closed(); ++k) {
        // The gap is spent in pump(), so output is read and cursor requests are answered while the
        // caller is between keys.
        c.pump(Millis(gap(random)));
        c.send(terminal_bytes(program.keys[k]));
        ++out.keys_sent;
      }
      // A dropping caller hangs up itself; the others expect the program to end after its last
      // key.
      out.server_closed = options.drops ? c.hang_up_and_drain(Millis(60000))
                                        : c.read_until([&c] { return c.closed(); }, Millis(60000));
      out.wire_bytes = c.wire_bytes();
      if (!out.server_closed) out.problem = "the session did not end";
      if (out.keys_sent != keys) out.problem = "the server closed before all keys were typed";
      // The later checks overwrite the earlier ones, so a protocol error is what gets reported
      // when several things went wrong.
      if (!c.protocol_error().empty()) out.problem = c.protocol_error();
    });
  }
  for (std::thread& t : threads) t.join();
  return outcomes;
}

std::filesystem::path spool_dir_of(const std::filesystem::path& spool, int port) {
  std::filesystem::path found;
  // Port 4242 gives "-127_0_0_1_4242". The address in front of the number keeps a directory for
  // port 14242 from matching.
  const std::string tail = "-127_0_0_1_" + std::to_string(port);
  for (const auto& e : std::filesystem::directory_iterator(spool)) {
    const std::string name = e.path().filename().string();
    if (name.size() >= tail.size() &&
        name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
      // A second match makes the answer ambiguous, so none is given.
      if (!found.empty()) return {};
      found = e.path();
    }
  }
  return found;
}

}  // namespace board_load
