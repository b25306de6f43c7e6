// The caller's connection as a raw TCP socket (inetd, systemd socket activation): telnet by
// libtelnet. The server offers WILL ECHO and WILL SGA (the program echoes, no go-ahead)
// and asks DO NAWS (the window size) and DO TTYPE (the terminal type). IAC is doubled on
// the way out and undoubled on the way in; a CR not followed by LF goes out as CR NUL.
#pragma once

#include <chrono>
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

  // The terminal type the client reported; empty when it did not.
  const std::string& terminal_type() const { return ttype_; }
  // Whether that type asks for UTF-8: it names "UTF-8" or "UTF8" (any case).
  bool wants_utf8() const;

 private:
  static void on_event(telnet_t* telnet, telnet_event_t* event, void* self);
  void handle(const telnet_event_t& event);

  int fd_;
  console::Output out_{fd_};
  telnet_t* telnet_ = nullptr;
  std::string pending_;  // the caller's bytes not yet handed out
  std::string* sink_ = &pending_;
  bool gone_ = false;   // a write failed or the peer broke the protocol
  bool ended_ = false;  // the input ended
  bool naws_settled_ = false, ttype_settled_ = false;
  int columns_ = 0, rows_ = 0;
  std::string ttype_;
};

}  // namespace board
