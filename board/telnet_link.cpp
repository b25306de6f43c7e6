#include "board/telnet_link.h"

#include <libtelnet.h>
#include <poll.h>

#include <algorithm>
#include <cctype>

namespace board {
namespace {

constexpr telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},  {-1, 0, 0}};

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
      // Data inside a subnegotiation is what libtelnet hands on past its buffer: none of it
      // is the caller's typing.
      if (!in_sb_) sink_->append(ev.data.buffer, ev.data.size);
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
    case TELNET_EV_DO:
      if (ev.neg.telopt == TELNET_TELOPT_BINARY) binary_out_ = true;
      break;
    case TELNET_EV_DONT:
      if (ev.neg.telopt == TELNET_TELOPT_BINARY) binary_out_ = false;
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

void TelnetLink::Commands::step(unsigned char b, TelnetLink& link) {
  constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kWont = 252, kDont = 254;
  // The state after IAC and `b` (a command).
  const auto command = [](unsigned char cmd) {
    if (cmd == kWont) return State::wont;
    if (cmd == kSb) return State::sb;
    if (cmd >= kWill && cmd <= kDont) return State::option;
    return State::data;  // a one-byte command, or IAC IAC (a data byte 255)
  };
  switch (state) {
    case State::data:
      if (b == kIac) state = State::iac;
      break;
    case State::iac:
      state = command(b);
      break;
    case State::option:
      state = State::data;
      break;
    case State::wont:
      if (b == TELNET_TELOPT_NAWS) link.naws_settled_ = true;
      if (b == TELNET_TELOPT_TTYPE) link.ttype_settled_ = true;
      state = State::data;
      break;
    case State::sb:
      if (b == kIac) state = State::sb_iac;
      break;
    case State::sb_iac:
      // IAC SE ends it, IAC IAC is a data byte in it; any other command ends it too, as
      // libtelnet takes it.
      state = b == kSe ? State::data : b == kIac ? State::sb : command(b);
      break;
  }
}

void TelnetLink::take_in(std::string_view raw) {
  // libtelnet is fed up to each edge of a subnegotiation, so that what it reports as data
  // is known to lie inside one or not.
  std::size_t from = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const bool was = commands_.in_sb();
    commands_.step(static_cast<unsigned char>(raw[i]), *this);
    if (commands_.in_sb() != was) {
      in_sb_ = was;
      telnet_recv(telnet_, raw.data() + from, i + 1 - from);
      from = i + 1;
    }
  }
  in_sb_ = commands_.in_sb();
  if (from < raw.size()) telnet_recv(telnet_, raw.data() + from, raw.size() - from);
  in_sb_ = false;
}

void TelnetLink::negotiate(std::chrono::milliseconds budget) {
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
  read_early(budget, &TelnetLink::settled);
}

bool TelnetLink::read_early(std::chrono::milliseconds budget, bool (TelnetLink::*done)()) {
  const auto until = std::chrono::steady_clock::now() + budget;
  while (!gone_ && !ended_ && !(this->*done)()) {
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
    take_in(raw);
  }
  return !gone_ && !ended_;
}

bool TelnetLink::take_cpr() {
  if (cpr_column_ != 0) return true;
  // ESC [ row ; column R
  for (std::size_t at = pending_.find("\x1b["); at != std::string::npos;
       at = pending_.find("\x1b[", at + 1)) {
    std::size_t i = at + 2;
    const auto digits = [&] {
      const std::size_t from = i;
      while (i < pending_.size() && i - from < 4 && pending_[i] >= '0' && pending_[i] <= '9') ++i;
      return i > from;
    };
    if (!digits() || i >= pending_.size() || pending_[i] != ';') continue;
    const std::size_t column_at = ++i;
    if (!digits() || i >= pending_.size() || pending_[i] != 'R') continue;
    cpr_column_ = std::stoi(pending_.substr(column_at, i - column_at));
    pending_.erase(at, i + 1 - at);
    return true;
  }
  return false;
}

TelnetLink::Probe TelnetLink::probe_utf8(std::chrono::milliseconds timeout) {
  // U+00E9 is C3 A9 in UTF-8: two cells anywhere else (code page 437, Latin-1), and neither
  // byte a C1 control that a terminal might not advance for.
  probe_sent_ = std::chrono::steady_clock::now();
  send("\x1b[25;1H\xC3\xA9\x1b[6n");
  read_early(timeout, &TelnetLink::take_cpr);
  if (cpr_column_ != 0) {
    probe_round_trip_ = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - probe_sent_);
  }
  send("\r\x1b[K");  // the probe's character erased
  if (cpr_column_ == 0) return Probe::unanswered;
  return cpr_column_ == 2 ? Probe::utf8 : Probe::not_utf8;
}

bool TelnetLink::receive(std::string& data) {
  if (ended_ || gone_) return false;
  std::string raw;
  if (!read_some(fd_, raw)) return false;
  sink_ = &data;
  take_in(raw);
  sink_ = &pending_;
  return !gone_;
}

bool TelnetLink::send(std::string_view bytes) {
  if (binary_out_) {
    telnet_send(telnet_, bytes.data(), bytes.size());  // doubles IAC
    return !gone_;
  }
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out += bytes[i];
    if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) out += '\0';
  }
  telnet_send(telnet_, out.data(), out.size());
  return !gone_;
}

bool TelnetLink::wants_utf8() const {
  std::string t;
  for (char c : ttype_) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t.find("utf-8") != std::string::npos || t.find("utf8") != std::string::npos;
}

}  // namespace board
