// Turns the bytes a terminal sends for keys into DOS key bytes. One decoder accepts the key
// sequences of xterm (normal and application cursor mode, with modifiers), VTE, rxvt, the
// Linux console, tmux and screen at once, whatever TERM says. It owns no clock: the time of
// each read is passed in, so the lone-Esc timeout is exact and testable.
//
// Output: an ordinary key is one byte, an extended key 0 and its PC scan code; the output
// never holds a lone 0. Unknown sequences are dropped whole; nothing of a sequence ever
// comes out as stray characters. So are control strings (OSC, DCS, APC, PM, SOS: a
// terminal's replies, a clipboard paste), up to BEL or ST whatever their length, opened by
// ESC ] P _ ^ X and, in UTF-8, by their 8-bit forms (encoded or raw; in code page 437 those
// bytes are letters). ESC P and ESC X with nothing after them are Alt+P and Alt+X.
//
// Every complete control sequence (CSI, parameters, intermediates, a final byte; also the
// 8-bit CSI in UTF-8) that is no key is dropped whole: a terminal's replies (DECRPM, device
// attributes), focus reports, mouse reports (X10 CSI M and three bytes, SGR, urxvt). rxvt's
// Shift forms end in '$' (CSI 2 $): a '$' after one number is that key unless a final byte
// follows it within the timeout, which makes it an intermediate of a longer sequence.
//
// A host that asked for a cursor position report says so (expect_report()): until it
// comes, a beginning of one (ESC, ESC [, ESC [ 2 5 ;) waits for its rest however slow the
// link, and the report is handed to the host (take_report()) instead of being dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace console::vt {

class KeyDecoder {
 public:
  using Millis = std::chrono::milliseconds;

  // How bytes 0x80-0xFF are read: UTF-8 (each character becomes its code page 437 byte, or
  // is dropped when there is none), or raw code page 437 bytes (an IBM437 locale).
  enum class Charset : std::uint8_t { utf8, cp437 };

  // A started sequence with no further byte for this long is resolved: a lone Esc is the
  // Esc key, ESC O is Alt+O, anything else unfinished is dropped.
  static constexpr Millis kTimeout{25};
  // The timeout for a caller over a network (a board, SSH), which splits sequences further
  // apart than a local terminal ever does.
  static constexpr Millis kRemoteTimeout{250};

  // Which key sequences besides the VT family's: none, or those of board terminals
  // (ANSI-BBS, SyncTERM): CSI K End, CSI @ Insert, CSI V and CSI U Page Up and Page Down,
  // CSI L and CSI M Ctrl+Home and Ctrl+Page Up, SS3 w and SS3 x F3 and F4 (the keypad's 7 and 8
  // elsewhere), and Enter sent as CR LF or CR NUL taken as one Enter.
  enum class Keys : std::uint8_t { terminal, board };

  explicit KeyDecoder(Charset charset = Charset::utf8) : charset_(charset) {}
  // `timeout` in place of kTimeout (a network splits sequences further apart).
  KeyDecoder(Charset charset, Millis timeout, Keys keys)
      : charset_(charset), timeout_(timeout), keys_(keys) {}

  // The link changed: a slower one, or a terminal found to take UTF-8.
  void set_timeout(Millis timeout) { timeout_ = timeout; }
  Millis timeout() const { return timeout_; }
  void set_charset(Charset charset) { charset_ = charset; }

  struct CursorReport {
    int row = 0, column = 0;
  };
  // A cursor position report (CSI row ; column R) is due until `until`: a sequence that may
  // be its beginning does not time out before then, and the report is kept for
  // take_report(), whatever row it names.
  void expect_report(Millis until);
  bool report_due() const { return report_due_; }
  // The report that came, once.
  std::optional<CursorReport> take_report() { return std::exchange(report_, std::nullopt); }

  // Decodes `bytes`, read at time `now`. A sequence may be split over any number of calls;
  // bytes fed together never time out against each other.
  void feed(std::string_view bytes, Millis now);
  // Resolves an unfinished sequence whose last byte came the timeout or more before `now`.
  void expire(Millis now);
  // The input has ended: resolves an unfinished sequence at once.
  void finish();

  // When the unfinished sequence times out; empty when there is none.
  std::optional<Millis> deadline() const;
  bool unfinished() const { return state_ != State::ground; }

  bool has_keys() const { return !out_.empty(); }
  // Takes the decoded DOS bytes, oldest first.
  std::string take();

 private:
  enum class State : std::uint8_t {
    ground,
    escape,
    csi,
    csi_dollar,  // CSI n $: rxvt's Shift form, or an intermediate
    linux_fkey,
    ss3,
    utf8,
    control_string,
    mouse  // the three bytes after X10's CSI M
  };

  // Each returns false when `byte` does not belong to the current sequence: the sequence is
  // dropped and the byte is read again in the ground state.
  void ground(std::uint8_t byte);
  bool escape(std::uint8_t byte);
  bool csi(std::uint8_t byte);
  bool linux_fkey(std::uint8_t byte);
  bool ss3(std::uint8_t byte);
  bool utf8(std::uint8_t byte);
  bool control_string(std::uint8_t byte);
  bool csi_dollar(std::uint8_t byte);
  bool mouse(std::uint8_t byte);
  // A CSI begins (7-bit after ESC, or 8-bit).
  void start_csi();
  // The unfinished sequence may still become the cursor position report that is due.
  bool may_be_report() const;

  // A control string begins; `opener` is its introducer after ESC, 0 for an 8-bit one.
  void start_control_string(std::uint8_t opener);

  void start_parameters();
  void digit(std::uint8_t byte);
  // Modifier bits (Shift 1, Alt 2, Ctrl 4) from the parameter at `index` (xterm's 1 + bits)
  // and an ESC prefix.
  int modifiers(int index) const;
  void dispatch_csi(std::uint8_t final_byte, int extra_modifiers);
  void dispatch_ss3(std::uint8_t final_byte);
  void resolve_unfinished();

  void emit(std::uint8_t byte) { out_ += static_cast<char>(byte); }
  void emit_extended(std::uint8_t scan);

  // A board terminal's CSI key; false when the final byte is none of them.
  bool dispatch_board_csi(std::uint8_t final_byte, int mods);

  Charset charset_;
  Millis timeout_ = kTimeout;
  Keys keys_ = Keys::terminal;
  bool after_cr_ = false;  // board keys: the byte before was a CR (a LF or NUL now is its part)
  State state_ = State::ground;
  Millis last_byte_{0};
  // An ESC came before the ESC that started the current sequence: Alt for a key sequence,
  // one more Esc otherwise.
  bool meta_ = false;
  // CSI and SS3 parameters. Only the first two matter for keys; any more, a private marker
  // or an intermediate byte makes the sequence unknown (dropped at its final byte).
  static constexpr int kMaxParams = 2;
  static constexpr int kMaxValue = 9999;
  static constexpr int kMaxLength = 32;  // longer sequences are unknown
  int params_[kMaxParams] = {};
  bool present_[kMaxParams] = {};
  int param_index_ = 0;
  int length_ = 0;
  bool unknown_ = false;
  // UTF-8: the code point so far, continuation bytes still due, and the sequence's length.
  char32_t code_point_ = 0;
  int utf8_due_ = 0;
  int utf8_length_ = 0;
  // A control string: its introducer, whether it holds anything yet, an ESC that may begin
  // ST, and (UTF-8) whether the byte before began the encoding of U+009C (8-bit ST). Nothing
  // of it is kept, so no length can use memory; continuation bytes due use utf8_due_.
  std::uint8_t string_opener_ = 0;
  bool string_empty_ = true;
  bool string_escape_ = false;
  bool string_c2_ = false;
  // X10 mouse: characters of the report still due (UTF-8: continuation bytes in utf8_due_).
  int mouse_due_ = 0;
  bool report_due_ = false;
  Millis report_until_{0};
  std::optional<CursorReport> report_;
  std::string out_;
};

}  // namespace console::vt
