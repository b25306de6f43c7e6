#include "board/telnet_link.h"

#include <libtelnet.h>
#include <poll.h>

#include <algorithm>
#include <cctype>

namespace board {
namespace {

constexpr telnet_telopt_t kOptions[] = {{TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
                                        {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
                                        {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
                                        {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
                                        {-1, 0, 0}};

}  // namespace

TelnetLink::TelnetLink(int fd) : fd_(fd) {
  telnet_ = telnet_init(kOptions, &TelnetLink::on_event, 0, this);
}

TelnetLink::~TelnetLink() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetLink::on_event(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetLink*>(self)->handle(*event);
}

void TelnetLink::handle(const telnet_event_t& ev) {
  switch (ev.type) {
    case TELNET_EV_DATA:
      sink_->append(ev.data.buffer, ev.data.size);
      break;
    case TELNET_EV_SEND:
      if (!gone_ && !out_.write(std::string_view(ev.data.buffer, ev.data.size), wait_))
        gone_ = true;
      break;
    case TELNET_EV_WILL:
      if (ev.neg.telopt == TELNET_TELOPT_TTYPE) telnet_ttype_send(telnet_);
      break;
    case TELNET_EV_WONT:
      if (ev.neg.telopt == TELNET_TELOPT_TTYPE) ttype_settled_ = true;
      if (ev.neg.telopt == TELNET_TELOPT_NAWS) naws_settled_ = true;
      break;
    case TELNET_EV_TTYPE:
      if (ev.ttype.cmd == TELNET_TTYPE_IS) {
        ttype_ = ev.ttype.name != nullptr ? ev.ttype.name : "";
        ttype_settled_ = true;
      }
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (ev.sub.telopt == TELNET_TELOPT_NAWS && ev.sub.size == 4) {
        const auto byte = [&ev](int i) { return static_cast<unsigned char>(ev.sub.buffer[i]); };
        columns_ = byte(0) << 8 | byte(1);
        rows_ = byte(2) << 8 | byte(3);
        naws_settled_ = true;
      }
      break;
    case TELNET_EV_ERROR:
      gone_ = true;
      break;  // the peer broke the protocol
    default:
      break;
  }
}

void TelnetLink::negotiate(std::chrono::milliseconds budget) {
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
  const auto until = std::chrono::steady_clock::now() + budget;
  while (!gone_ && !ended_ && !(naws_settled_ && ttype_settled_)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;  // timeout or EINTR
    std::string raw;
    if (!read_some(fd_, raw)) {
      ended_ = true;  // what the caller typed before hanging up still counts
      break;
    }
    telnet_recv(telnet_, raw.data(), raw.size());
  }
}

bool TelnetLink::receive(std::string& data) {
  if (ended_ || gone_) return false;
  std::string raw;
  if (!read_some(fd_, raw)) return false;
  sink_ = &data;
  telnet_recv(telnet_, raw.data(), raw.size());
  sink_ = &pending_;
  return !gone_;
}

bool TelnetLink::send(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out += bytes[i];
    if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) out += '\0';
  }
  telnet_send(telnet_, out.data(), out.size());  // doubles IAC
  return !gone_;
}

bool TelnetLink::wants_utf8() const {
  std::string t;
  for (char c : ttype_) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t.find("utf-8") != std::string::npos || t.find("utf8") != std::string::npos;
}

}  // namespace board
