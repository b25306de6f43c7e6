#include "terminal_host.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "posix/terminfo.h"

namespace console::terminal {
namespace {

// "IBM437", "ibm-437", "CP437" and the like.
bool is_cp437_charset(const char* name) {
  if (name == nullptr) return false;
  std::string s;
  for (const char* p = name; *p != 0; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) {
      s += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    }
  }
  return s == "ibm437" || s == "cp437";
}

int poll_retry(pollfd* fds, nfds_t n, int timeout_ms) {
  const int r = ::poll(fds, n, timeout_ms);
  return r < 0 && errno == EINTR ? 0 : r;  // a signal: the caller looks at the pipe next
}

constexpr short kReadable = POLLIN | POLLHUP | POLLERR;

// A variable that is set to something.
bool has(const Environment& env, const char* name) {
  const char* v = env(name);
  return v != nullptr && *v != 0;
}

std::string_view value(const Environment& env, const char* name) {
  const char* v = env(name);
  return v != nullptr ? std::string_view(v) : std::string_view();
}

}  // namespace

Drawer innermost_drawer(const Environment& env) {
  const std::string_view term = value(env, "TERM");
  const bool sty = has(env, "STY"), tmux = has(env, "TMUX");
  // tmux with default-terminal "screen" inside GNU screen is taken for screen: what suits
  // screen suits it too, since screen draws its output in the end.
  if (term.starts_with("screen")) return tmux && !sty ? Drawer::tmux : Drawer::gnu_screen;
  if (term.starts_with("tmux")) return Drawer::tmux;
  if (term == "linux") return Drawer::linux_console;
  // A pane under another name (screen's `term`, tmux's default-terminal).
  if (sty) return Drawer::gnu_screen;
  if (tmux) return Drawer::tmux;
  for (const char* name : {"XTERM_VERSION", "VTE_VERSION", "KONSOLE_VERSION", "KITTY_WINDOW_ID",
                           "ZUTTY_VERSION", "MLTERM", "TERM_PROGRAM", "COLORTERM"}) {
    if (has(env, name)) return Drawer::emulator;
  }
  return Drawer::unknown;
}

vt::Renderer::Colors choose_colors(const Environment& env, const vt::TerminalAbilities& entry) {
  using Colors = vt::Renderer::Colors;
  const std::string_view colorterm = value(env, "COLORTERM");
  const bool asks_24bit = colorterm == "truecolor" || colorterm == "24bit";
  switch (innermost_drawer(env)) {
    case Drawer::gnu_screen:
      return Colors::standard;
    case Drawer::tmux:
      // tmux inside GNU screen: screen still draws what tmux passes on.
      return asks_24bit && !has(env, "STY") ? Colors::truecolor : Colors::standard;
    case Drawer::linux_console:
      // The console takes 24-bit colour but maps it to its own sixteen by thresholds
      // (brown #AA5500 comes out red): the eight-colour form is exact there.
      return Colors::eight;
    case Drawer::emulator:
      return asks_24bit ? Colors::truecolor : Colors::standard;
    case Drawer::unknown:
      break;
  }
  // An entry that does not say how many colours has none.
  return entry.described && entry.colors < 16 ? Colors::eight : Colors::standard;
}

TerminalOptions TerminalOptions::from_environment() {
  return from_environment([](const char* name) { return std::getenv(name); });
}

TerminalOptions TerminalOptions::from_environment(const Environment& env) {
  TerminalOptions o;
  const Drawer drawer = innermost_drawer(env);
  const std::string term(value(env, "TERM"));
  if (term == "linux") o.shapes = vt::Renderer::Shapes::linux_console;
  o.abilities = posix::terminal_abilities(term);
  // The xterm entries claim REP, and terminals that only imitate xterm set those names
  // too without doing it (mosh, GNU screen, rxvt-unicode, PuTTY, older VTE and konsole):
  // REP under an xterm name only in xterm itself (which sets XTERM_VERSION) or in tmux,
  // which reads the output itself.
  const bool in_xterm = drawer == Drawer::emulator && has(env, "XTERM_VERSION");
  if (term.starts_with("xterm") && !in_xterm && drawer != Drawer::tmux) {
    o.abilities.repeat = false;
  }
  if (drawer == Drawer::gnu_screen) {
    // Whatever its `term` says: no REP, and no bce unless `defbce on`.
    o.abilities.repeat = false;
    o.abilities.erase_in_colour = false;
  }
  o.colors = choose_colors(env, o.abilities);
  o.cp437 = is_cp437_charset(nl_langinfo(CODESET));
  if (env("SSH_CONNECTION") != nullptr) o.esc_timeout = vt::KeyDecoder::kRemoteTimeout;
  return o;
}

TerminalHost::TerminalHost(int in_fd, int out_fd, TerminalOptions options)
    : posix::Session(
          vt::KeyDecoder(
              options.cp437 ? vt::KeyDecoder::Charset::cp437 : vt::KeyDecoder::Charset::utf8,
              options.esc_timeout, vt::KeyDecoder::Keys::terminal),
          vt::Renderer(options.colors,
                       options.cp437 ? vt::Renderer::Glyphs::cp437 : vt::Renderer::Glyphs::utf8,
                       options.shapes, options.abilities)),
      in_(in_fd),
      out_(out_fd) {
  // ISIG stays: Ctrl+C, Ctrl+\ and Ctrl+Z keep their meaning.
  raw_.emplace(*signals_, in_, posix::RawMode::Isig::keep, out_fd);
  in_tty_ = raw_->tty();
  out_tty_ = isatty(out_fd) != 0;
  query_size();
  if (in_tty_) enter_raw();
}

TerminalHost::~TerminalHost() { restore(); }

void TerminalHost::enter_raw() { raw_->enter(); }

void TerminalHost::leave_terminal() {
  leave_output();
  raw_->leave();
}

void TerminalHost::query_size() {
  // The output's line-end processing too: the terminal may have been changed meanwhile.
  renderer_.set_lf_adds_cr(out_tty_ && posix::tty_adds_cr_to_lf(out_.fd()));
  winsize ws{};
  if (out_tty_ && ioctl(out_.fd(), TIOCGWINSZ, &ws) == 0) {
    columns_ = ws.ws_col;
    rows_ = ws.ws_row;
  } else {
    columns_ = rows_ = 0;  // not known: assume the page fits
  }
}

void TerminalHost::handle_signals() {
  posix::SignalPipe::Arrived a = signals_->take();
  if (a.ending != 0) end_by_signal(a.ending, "ended by a signal");
  if (a.suspend) {
    suspend();
    return;
  }
  if (a.resumed && in_tty_) enter_raw();  // stopped by someone else: the modes may differ
  if (a.resumed || a.resized) {
    query_size();
    renderer_.invalidate();
    draw();
  }
}

void TerminalHost::suspend() {
  leave_terminal();
  signals_->stop_self();
  // Resumed. Signals that came meanwhile: an ending one still ends the run; a resize or
  // the resumption itself is covered by the full redraw below.
  const posix::SignalPipe::Arrived a = signals_->take();
  if (in_tty_) enter_raw();  // a background job stops here (SIGTTOU) until it is foreground
  query_size();
  draw();
  if (a.ending != 0) end_by_signal(a.ending, "ended by a signal");
}

void TerminalHost::read_input() {
  char buf[4096];
  const ssize_t n = ::read(in_, buf, sizeof buf);
  if (n > 0) {
    decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), now());
    drop_unseen_keys();
    drained_ = n < static_cast<ssize_t>(sizeof buf);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    input_ended_ = true;  // end of a pipe or file, or a terminal that hung up
    decoder_.finish();
  }
}

void TerminalHost::input_ended() {
  // A terminal's input ends only when it hangs up: that is SIGHUP's ending, whichever of
  // the two the host sees first.
  if (in_tty_) end_by_signal(SIGHUP, "the terminal hung up");
  throw RunEnded(kInputEndedStatus, "the input ended");
}

void TerminalHost::wait_for_key(Keyboard& keys) {
  input_quiet_ = false;
  for (;;) {
    handle_signals();
    if (decoder_.has_keys()) {
      keys.push(decoder_.take());
      return;
    }
    if (input_ended_) input_ended();
    switch (wait(in_, decoder_.deadline())) {
      case posix::Wake::signal:
        break;  // signals first
      case posix::Wake::input:
        read_input();
        break;
      case posix::Wake::deadline:
        decoder_.expire(now());
        drop_unseen_keys();
        break;
      case posix::Wake::failed:
        throw RunEnded(kInputEndedStatus, "cannot wait for the input");
    }
  }
}

void TerminalHost::sleep_until(Millis deadline) {
  // Keys stay in the input for whatever reads it; the input is watched only to learn
  // whether one has come, so that a key test right after the sleep needs no look of its own.
  bool watch_input = !input_ended_;
  input_quiet_ = false;
  for (;;) {
    handle_signals();
    if (std::chrono::steady_clock::now() >= at(deadline)) return;
    switch (wait(watch_input ? in_ : -1, deadline)) {
      case posix::Wake::deadline:
        input_quiet_ = watch_input;  // nothing came through the whole sleep
        return;
      case posix::Wake::input:
        watch_input = false;  // something came: the key test will look
        break;
      case posix::Wake::signal:
        break;
      case posix::Wake::failed:
        throw RunEnded(kInputEndedStatus, "cannot wait for the input");
    }
  }
}

void TerminalHost::poll(Keyboard& keys) {
  input_quiet_ = false;
  handle_signals();
  if (drained_) {
    // The read that just took the input emptied it: the first look for more keys after it
    // is spared (a typed key costs one wait, one read and one write). A key that arrives
    // meanwhile is read at the next wait, or by the next look.
    drained_ = false;
  } else if (!input_ended_) {
    pollfd fd{in_, POLLIN, 0};
    if (poll_retry(&fd, 1, 0) > 0 && (fd.revents & kReadable)) read_input();
  }
  decoder_.expire(now());
  drop_unseen_keys();
  keys.push(decoder_.take());
}

void TerminalHost::drop_unseen_keys() {
  if (!vt::Renderer::fits(columns_, rows_) && decoder_.has_keys()) decoder_.take();
}

bool TerminalHost::key_pending() {
  if (decoder_.has_keys() || decoder_.unfinished()) return true;
  if (input_ended_) return false;
  if (std::exchange(input_quiet_, false)) return false;  // the sleep just ended saw none
  pollfd fd{in_, POLLIN, 0};
  if (poll_retry(&fd, 1, 0) <= 0) return false;
  // A terminal that hung up, or a pipe closed with nothing left in it, is the end of the
  // input, not a key: it ends the run as it would in a wait for a key.
  if ((fd.revents & POLLHUP) && (in_tty_ || !(fd.revents & POLLIN))) input_ended();
  // A file (or /dev/null) is readable at its end too: a byte read where the file stands,
  // the offset left as it is, tells a key from the end, which ends the run as above.
  if (!in_tty_ && (fd.revents & POLLIN)) {
    const off_t at = ::lseek(in_, 0, SEEK_CUR);
    char byte;
    if (at >= 0 && ::pread(in_, &byte, 1, at) == 0) {
      throw RunEnded(kInputEndedStatus, "the input ended");
    }
  }
  return (fd.revents & kReadable) != 0;
}

bool TerminalHost::write_out(std::string_view bytes) {
  // No stall limit (a terminal's user may scroll back or hold the output), but a signal
  // that ends the run is acted on at once, and once one has, the last writes are bounded.
  return out_.write(bytes, {signals_ ? signals_->fd() : -1, &posix::SignalPipe::ending_pending,
                            std::chrono::milliseconds(-1), writes_until()});
}

void TerminalHost::output_lost() {
  const int error = errno;
  if (posix::SignalPipe::ending_pending()) handle_signals();  // a signal cut the write short
  output_done_ = true;
  // Nobody sees the program any more: end the run as a hangup (or a broken pipe) would.
  end_by_signal(error == EPIPE ? SIGPIPE : SIGHUP, "the output is gone");
}

}  // namespace console::terminal
