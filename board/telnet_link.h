// The caller's connection as a raw TCP socket (inetd, systemd socket activation): telnet by
// libtelnet. The server offers WILL ECHO and WILL SGA (the program echoes, no go-ahead),
// BINARY both ways (code page 437 is 8-bit data, RFC 856), and asks DO NAWS (the window
// size) and DO TTYPE (the terminal type). IAC is doubled on the way out and undoubled on the
// way in; while the client has not agreed to our BINARY, a CR not followed by LF goes out as
// CR NUL (the NVT rule). A subnegotiation too long for libtelnet's buffer is dropped whole.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "board/link.h"

struct telnet_t;
union telnet_event_t;

namespace board {

class TelnetLink : public Link {
 public:
  // `fd` is the socket, for both directions; it is not closed.
  explicit TelnetLink(int fd);
  ~TelnetLink() override;
  TelnetLink(const TelnetLink&) = delete;
  TelnetLink& operator=(const TelnetLink&) = delete;

  // Sends the options and waits up to `budget` for the client's window size and terminal
  // type (or its refusal of them); what the caller types meanwhile is kept (take_early()),
  // also when the connection ends meanwhile (receive() then reports the end).
  void negotiate(std::chrono::milliseconds budget);

  int in_fd() const override { return fd_; }
  bool receive(std::string& data) override;
  std::string take_early() override { return std::exchange(pending_, {}); }
  bool send(std::string_view bytes) override;
  int columns() const override { return columns_; }
  int rows() const override { return rows_; }

  // Whether the terminal type the client reported asks for UTF-8: it names "UTF-8" or
  // "UTF8" (any case).
  bool wants_utf8() const;
  // Asks the client's terminal whether it takes UTF-8, as board software does: a two-byte
  // UTF-8 character written at the start of the bottom row, then a cursor position request
  // (DSR 6n). One column moved is UTF-8; more is not; no answer within `timeout` leaves the
  // question open: the report may still come, late or in pieces, among the keys (the host's
  // decoder takes it out; see KeyDecoder::expect_report). The character is erased again
  // and the answer kept from the keys (a report for row 1 would read as Ctrl+F3, so the
  // probe never stands on row 1); what the caller types meanwhile is kept (take_early()).
  enum class Probe { utf8, not_utf8, unanswered };
  Probe probe_utf8(std::chrono::milliseconds timeout);
  // When the probe's request went out, and how long its answer took when it came in time.
  std::chrono::steady_clock::time_point probe_sent() const { return probe_sent_; }
  std::optional<std::chrono::milliseconds> probe_round_trip() const { return probe_round_trip_; }

 private:
  static void on_event(telnet_t* telnet, telnet_event_t* event, void* self);
  void handle(const telnet_event_t& event);
  // Hands `raw` to libtelnet, following its commands on the way (see Commands).
  void take_in(std::string_view raw);
  // Reads what arrived within `budget` into pending_ until `done()`; false when the
  // connection ended or broke.
  bool read_early(std::chrono::milliseconds budget, bool (TelnetLink::*done)());
  bool settled() { return naws_settled_ && ttype_settled_; }
  // Takes a cursor position report out of pending_ into cpr_column_.
  bool take_cpr();

  // The command structure of the incoming bytes, followed beside libtelnet across reads,
  // for two things it does not report: a WONT that answers our own DO (it only settles its
  // option state), so that a refusal of NAWS or TTYPE ends the wait for it; and the bytes of
  // a subnegotiation longer than its buffer, which it passes on as data.
  struct Commands {
    enum class State : unsigned char { data, iac, option, wont, sb, sb_iac } state = State::data;
    void step(unsigned char b, TelnetLink& link);
    bool in_sb() const { return state == State::sb || state == State::sb_iac; }
  };

  int fd_;
  console::posix::Output out_{fd_};
  telnet_t* telnet_ = nullptr;
  std::string pending_;  // the caller's bytes not yet handed out
  std::string* sink_ = &pending_;
  bool gone_ = false;   // a write failed or the peer broke the protocol
  bool ended_ = false;  // the input ended
  bool naws_settled_ = false, ttype_settled_ = false;
  bool binary_out_ = false;
  int cpr_column_ = 0;  // the column a cursor position report gave; 0: none yet
  Commands commands_;
  bool in_sb_ = false;  // libtelnet is being fed bytes of a subnegotiation
  int columns_ = 0, rows_ = 0;
  std::string ttype_;
  std::chrono::steady_clock::time_point probe_sent_{};
  std::optional<std::chrono::milliseconds> probe_round_trip_;
};

}  // namespace board
