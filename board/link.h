// The caller's connection as a board host sees it: bytes in and bytes out over descriptors
// that may be a pipe, a pty or a socket. A plain link passes bytes as they are; the telnet
// link (telnet_link.h) speaks the protocol around them.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "posix/output.h"

namespace board {

// What a write to the caller may wait for: see posix/output.h.
using console::posix::SendWait;

class Link {
 public:
  virtual ~Link() = default;
  // The descriptor to poll for input.
  virtual int in_fd() const = 0;
  // The descriptor the caller's bytes go out on, when they go out as they are; -1 when the
  // link wraps them in a protocol.
  virtual int out_fd() const { return -1; }
  // Reads once what has arrived (after a poll said so) and appends the caller's bytes to
  // `data`. False when the connection has ended (end of input, a reset).
  virtual bool receive(std::string& data) = 0;
  // The caller's bytes that arrived before the host took over (during a negotiation).
  virtual std::string take_early() { return {}; }
  // Sends all of `bytes`; false when the caller is gone.
  virtual bool send(std::string_view bytes) = 0;
  // The caller's window as the link knows it (telnet NAWS); 0 x 0 when not known.
  virtual int columns() const { return 0; }
  virtual int rows() const { return 0; }
  void set_send_wait(const SendWait& wait) { wait_ = wait; }

 protected:
  SendWait wait_;
};

// Reads `fd` once into `data`; false at the end of input or on an error other than EINTR
// and EAGAIN.
bool read_some(int fd, std::string& data);

class FdLink : public Link {
 public:
  FdLink(int in, int out) : in_(in), out_(out) {}
  int in_fd() const override { return in_; }
  int out_fd() const override { return out_.fd(); }
  bool receive(std::string& data) override { return read_some(in_, data); }
  bool send(std::string_view bytes) override { return out_.write(bytes, wait_); }

 private:
  int in_;
  console::posix::Output out_;
};

}  // namespace board
