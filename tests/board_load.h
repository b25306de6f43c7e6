// Telnet callers for the board tests and benchmarks: a small libtelnet client, the programs'
// worked examples as keys, what a run leaves on disk after any number of those keys (from a
// scripted run of the same program), and many callers at once against a server started by
// systemd-socket-activate --inetd (or, to measure each session's CPU and memory, by a tiny
// inetd of our own that waits for each session with wait4).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dos/run.h"

struct telnet_t;
union telnet_event_t;

namespace board_load {

using Millis = std::chrono::milliseconds;
using Files = std::map<std::string, std::string>;  // file name -> bytes

// A program and its worked example: one DOS key per element (an extended key is 0 and its
// scan code).
struct Program {
  std::string name;
  console::dos::Entry entry;
  std::vector<std::string> keys;
  // Shown when the program waits for its first key: a caller starts typing once it is
  // there (the programs clear keys typed ahead of their first question).
  std::string first_question;
};
Program brivolox();
Program vrxapp();

// The bytes a board terminal sends for a DOS key: ESC [ B for 0,80 and so on.
std::string terminal_bytes(std::string_view dos_key);

// The files a scripted run of `program` leaves when only its first `n` keys arrive.
Files expected_files(const Program& program, std::size_t n);

// A TCP port free on 127.0.0.1 just now (a clash later only fails the start of a server).
int free_port();

// The regular files in `dir`.
Files files_in(const std::filesystem::path& dir);

// One telnet connection to 127.0.0.1:`port` as a client: answers DO NAWS with `columns` x
// `rows` and the terminal-type question with `ttype`; collects the server's data bytes.
class Client {
 public:
  Client(int port, int columns = 80, int rows = 25, std::string ttype = "ansi-bbs");
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return fd_ >= 0; }
  int local_port() const { return local_port_; }
  void send(std::string_view bytes);
  // Answers cursor position requests (DSR 6n) as a terminal would that reads the output as
  // UTF-8 (a character a cell) or as code page 437 (a byte a cell); by default none is
  // answered. The column is followed through printable output, CR, BS and cursor positions.
  void answer_cursor_requests(bool utf8) {
    answers_ = true;
    answers_utf8_ = utf8;
  }
  // A slow link that splits every byte: from now on each byte the client sends (its answers
  // to the server's options and requests too) goes out alone, after a gap of 0 to
  // `max_gap` drawn from `seed`, while pump() runs.
  void split_sends(unsigned seed, Millis max_gap);
  bool sends_pending() const { return !outgoing_.empty(); }
  // A new window size, told as a NAWS subnegotiation (a client's window resized).
  void resize(int columns, int rows);
  // Reads for up to `wait` or until the server closed; false once it has closed.
  bool pump(Millis wait);
  // Reads until `done()` or the server closes or `timeout` passes; returns done().
  bool read_until(const std::function<bool()>& done, Millis timeout);
  // Half-closes (a caller dropping the line) and reads until the server closes.
  bool hang_up_and_drain(Millis timeout);
  bool closed() const { return closed_; }
  // The server's data bytes (telnet removed) so far, and the raw count on the wire.
  const std::string& data() const { return data_; }
  std::size_t wire_bytes() const { return wire_bytes_; }
  const std::string& protocol_error() const { return error_; }

 private:
  static void on_event(telnet_t*, ::telnet_event_t* event, void* self);
  void follow_cursor(std::string_view data);
  void send_due();
  bool split_ = false;
  unsigned split_state_ = 0;
  Millis split_max_{0};
  std::string outgoing_;
  std::chrono::steady_clock::time_point next_send_{};
  bool answers_ = false, answers_utf8_ = false;
  int row_ = 1, column_ = 1;
  std::string sequence_;  // an escape sequence not yet ended
  int fd_ = -1;
  int local_port_ = 0;
  telnet_t* telnet_ = nullptr;
  int columns_, rows_;
  std::string ttype_;
  std::string data_;
  std::size_t wire_bytes_ = 0;
  bool closed_ = false;
  std::string error_;
};

// The server side: listens on 127.0.0.1 at a free port and starts `program` with
// `args` for every connection, until stopped.
class Server {
 public:
  enum class Kind { socket_activate, own_inetd };
  Server(Kind kind, const std::string& program, std::vector<std::string> args);
  ~Server();  // stops it
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  int port() const { return port_; }
  bool ready() const { return port_ != 0; }
  // The session processes still running (the children of systemd-socket-activate, or our
  // own), after waiting up to `timeout` for them to end.
  int sessions_left(Millis timeout);
  // own_inetd: each ended session's resource use as wait4 gave it, and its peak resident
  // memory in KiB as /proc sampled it every 50 ms (wait4's ru_maxrss would count the
  // spawning process's memory before the exec).
  const std::vector<rusage>& usage() const { return usage_; }
  const std::vector<long>& peak_kib() const { return peak_kib_; }
  // own_inetd: each ended session's largest proportional set size (Pss, shared pages divided
  // among the processes sharing them) in KiB, as /proc sampled it.
  const std::vector<long>& peak_pss_kib() const { return peak_pss_kib_; }

 private:
  void accept_loop();
  Kind kind_;
  pid_t activator_ = -1;
  int listen_fd_ = -1;
  int port_ = 0;
  std::string program_;
  std::vector<std::string> args_;
  std::vector<pid_t> children_;
  std::vector<rusage> usage_;
  std::map<pid_t, long> hwm_kib_, pss_kib_;
  std::vector<long> peak_kib_, peak_pss_kib_;
  int stop_pipe_[2] = {-1, -1};
  void* thread_ = nullptr;
};

struct LoadOptions {
  int callers = 10;
  Millis min_gap{2}, max_gap{25};  // between keys, at random
  bool drops = false;              // each caller hangs up after a random number of keys
  // Each caller's terminal answers cursor position requests, as board terminals do, as a
  // code page 437 terminal; false: a client that never answers (the probe's whole timeout).
  bool answers_cursor_requests = true;
  unsigned seed = 1;
};

struct CallerOutcome {
  std::size_t keys_sent = 0;
  Millis first_screen{0};  // from the connection to the first question shown
  std::size_t wire_bytes = 0;
  int local_port = 0;
  bool server_closed = false;
  std::string problem;  // empty when all went as it should
};

// Runs the callers at once (a thread each) against `port`.
std::vector<CallerOutcome> call(int port, const Program& program, const LoadOptions& options);

// The spool directory of the caller whose local port was `port`, under `spool`; empty
// when there is none or more than one.
std::filesystem::path spool_dir_of(const std::filesystem::path& spool, int port);

}  // namespace board_load
