#include "board/board_host.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <utility>

namespace board {
namespace {

using console::Millis;
using console::RunEnded;

console::vt::KeyDecoder::Charset charset(bool utf8) {
  return utf8 ? console::vt::KeyDecoder::Charset::utf8 : console::vt::KeyDecoder::Charset::cp437;
}

}  // namespace

BoardHost::BoardHost(Link& link, int tty_fd, SessionLimits limits)
    : Session(console::vt::KeyDecoder(charset(limits.utf8), limits.esc_timeout,
                                      console::vt::KeyDecoder::Keys::board),
              console::vt::Renderer(console::vt::Renderer::Colors::standard,
                                    limits.utf8 ? console::vt::Renderer::Glyphs::utf8
                                                : console::vt::Renderer::Glyphs::cp437,
                                    console::vt::Renderer::Shapes::decscusr, {},
                                    console::vt::Renderer::Family::board)),
      link_(link),
      limits_(limits) {
  // The caller's keys all reach the program: no signals from Ctrl+C either.
  raw_.emplace(*signals_, tty_fd, console::posix::RawMode::Isig::off, -1);
  if (raw_->tty()) raw_->enter();
  // A pty where the output goes adds a CR to each LF itself: a line end goes as LF alone.
  renderer_.set_lf_adds_cr(console::posix::tty_adds_cr_to_lf(link_.out_fd()));
  // A write to a caller who stopped reading gives up after the idle limit, and gives way at
  // once to a signal that ends the run.
  link_.set_send_wait({signals_->fd(), &console::posix::SignalPipe::ending_pending, limits_.idle});
  columns_ = link_.columns();
  rows_ = link_.rows();
  if (limits_.report_asked) decoder_.expect_report(now() + kReportWait);
  if (const std::string early = link_.take_early(); !early.empty()) {
    decoder_.feed(early, now());
    take_decoded();
  }
}

std::chrono::milliseconds esc_timeout_for(std::chrono::milliseconds configured,
                                          std::chrono::milliseconds round_trip) {
  constexpr std::chrono::milliseconds kLongest{5000};
  return std::max(configured, std::min(2 * round_trip, kLongest));
}

void BoardHost::take_report() {
  const auto report = decoder_.take_report();
  if (!report || !limits_.report_asked) return;
  const auto round_trip =
      std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - *limits_.report_asked);
  limits_.report_asked.reset();
  decoder_.set_timeout(esc_timeout_for(limits_.esc_timeout, round_trip));
  if (report->column != 2 || limits_.utf8) return;
  limits_.utf8 = true;
  decoder_.set_charset(console::vt::KeyDecoder::Charset::utf8);
  renderer_.set_glyphs(console::vt::Renderer::Glyphs::utf8);
  draw();
}

void BoardHost::take_decoded() {
  take_report();
  if (!decoder_.has_keys()) return;
  const std::string keys = decoder_.take();
  for (std::size_t i = 0; i < keys.size(); i += keys[i] == '\0' ? 2 : 1) {
    const bool filler = keys[i] == '\0' && i + 1 < keys.size() && keys[i + 1] == '\x03';
    if (!filler) {
      last_key_ = now();
      break;
    }
  }
  if (console::vt::Renderer::fits(columns_, rows_)) keys_ += keys;
}

void BoardHost::expire_decoder() {
  decoder_.expire(now());
  take_decoded();
}

BoardHost::~BoardHost() { restore(); }

void BoardHost::output_lost() {
  handle_signals();  // a signal that cut the write short ends the run with its status
  carrier_lost();
}

void BoardHost::handle_signals() {
  const console::posix::SignalPipe::Arrived a = signals_->take();
  if (a.ending == SIGHUP) {
    output_done_ = true;  // carrier loss: nobody is there to see anything more
    end_by_signal(SIGHUP, "the caller hung up");
  }
  if (a.ending != 0) {
    // What is still sent (the last frame, the terminal's defaults) goes only where there is
    // room at once: a caller who stopped reading never holds the ending up.
    link_.set_send_wait({-1, nullptr, Millis(0)});
    end_by_signal(a.ending, "ended by a signal");
  }
  // A door is no job of a shell: a suspension or a resize of the board's own terminal means
  // nothing to the caller's screen.
}

void BoardHost::carrier_lost() {
  output_done_ = true;  // nobody is there to see a last frame or the terminal's defaults
  throw RunEnded(kHangupStatus, "the caller hung up");
}

void BoardHost::end_session(const char* line) {
  if (!output_done_) {
    std::string out = wrote_ ? renderer_.leave(cursor_) : std::string();
    out += "\x1b[25;1H\x1b[0m\x1b[K";  // the bottom row, default colours, erased
    out += line;
    output_done_ = true;
    link_.send(out);
  }
  throw RunEnded(kHangupStatus, line);
}

void BoardHost::check_limits() {
  const Millis t = now();
  if (limits_.time_left && t >= *limits_.time_left) {
    end_session("Your time on the board is up: the session ends.");
  }
  if (t - last_key_ >= limits_.idle) {
    const long seconds = static_cast<long>(limits_.idle.count() / 1000);
    end_session(("No key for " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds") +
                 ": the session ends.")
                    .c_str());
  }
}

Millis BoardHost::next_deadline(std::optional<Millis> extra) const {
  Millis until = last_key_ + limits_.idle;
  if (limits_.time_left) until = std::min(until, *limits_.time_left);
  if (extra) until = std::min(until, *extra);
  if (const auto d = decoder_.deadline()) until = std::min(until, *d);
  return until;
}

void BoardHost::read_input() {
  std::string data;
  if (!link_.receive(data)) {
    // A terminal's input ends only when it hangs up: that is SIGHUP's ending, whichever of
    // the two the host sees first.
    if (raw_->tty()) {
      output_done_ = true;
      end_by_signal(SIGHUP, "the caller hung up");
    }
    carrier_lost();
  }
  if (!data.empty()) {
    decoder_.feed(data, now());
    take_decoded();
  }
  if (link_.columns() != columns_ || link_.rows() != rows_) {
    columns_ = link_.columns();
    rows_ = link_.rows();
    renderer_.invalidate();
    draw();
  }
}

void BoardHost::wait_once(std::optional<Millis> extra) {
  switch (wait(link_.in_fd(), next_deadline(extra))) {
    case console::posix::Wake::signal:
      return;  // signals first: the loop looks at the pipe and the limits
    case console::posix::Wake::input:
      read_input();
      return;
    case console::posix::Wake::deadline:
      expire_decoder();
      return;
    case console::posix::Wake::failed:
      carrier_lost();  // the connection cannot be waited on
  }
}

void BoardHost::wait_for_key(console::Keyboard& keys) {
  for (;;) {
    handle_signals();
    if (!keys_.empty()) {
      keys.push(std::exchange(keys_, {}));
      return;
    }
    check_limits();
    wait_once(std::nullopt);
  }
}

void BoardHost::sleep_until(Millis deadline) {
  // The connection is watched meanwhile (a hangup ends the run at once); what the caller
  // types stays in the decoder for the next read of keys.
  for (;;) {
    handle_signals();
    check_limits();
    if (now() >= deadline) return;
    wait_once(deadline);
  }
}

void BoardHost::poll(console::Keyboard& keys) {
  handle_signals();
  check_limits();
  pollfd fd{link_.in_fd(), POLLIN, 0};
  if (::poll(&fd, 1, 0) > 0 && fd.revents != 0) read_input();
  expire_decoder();
  keys.push(std::exchange(keys_, {}));
}

bool BoardHost::key_pending() {
  handle_signals();
  check_limits();
  if (keys_.empty()) {
    pollfd fd{link_.in_fd(), POLLIN, 0};
    if (::poll(&fd, 1, 0) > 0 && fd.revents != 0) read_input();
  }
  return !keys_.empty() || decoder_.unfinished();
}

}  // namespace board
