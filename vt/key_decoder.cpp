#include "key_decoder.h"

#include <array>
#include <utility>

#include "core/cp437.h"

namespace console::vt {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

// A key with its PC scan codes: plain (Shift gives the same), with Ctrl, with Alt. The BIOS
// ranks Alt over Ctrl over Shift when several are held.
struct Scan {
  std::uint8_t plain, shift, ctrl, alt;
};

std::uint8_t pick(const Scan& s, int mods) {
  if (mods & kAlt) return s.alt;
  if (mods & kCtrl) return s.ctrl;
  if (mods & kShift) return s.shift;
  return s.plain;
}

// Cursor block (enhanced keyboard codes for Ctrl and Alt).
constexpr Scan kHome{71, 71, 119, 151}, kUp{72, 72, 141, 152}, kPageUp{73, 73, 132, 153},
    kLeft{75, 75, 115, 155}, kRight{77, 77, 116, 157}, kEnd{79, 79, 117, 159},
    kDown{80, 80, 145, 160}, kPageDown{81, 81, 118, 161}, kInsert{82, 82, 146, 162},
    kDelete{83, 83, 147, 163};

// F1 to F12.
constexpr Scan function_key(int n) {
  if (n <= 10) {
    const auto i = static_cast<std::uint8_t>(n - 1);
    return {static_cast<std::uint8_t>(59 + i), static_cast<std::uint8_t>(84 + i),
            static_cast<std::uint8_t>(94 + i), static_cast<std::uint8_t>(104 + i)};
  }
  const auto i = static_cast<std::uint8_t>(n - 11);
  return {static_cast<std::uint8_t>(133 + i), static_cast<std::uint8_t>(135 + i),
          static_cast<std::uint8_t>(137 + i), static_cast<std::uint8_t>(139 + i)};
}

// The Alt scan code of an ASCII letter, digit, '-' or '='; 0 when the PC has none.
constexpr std::array<std::uint8_t, 128> kAltScan = [] {
  std::array<std::uint8_t, 128> t{};
  constexpr const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  constexpr std::uint8_t first[] = {16, 30, 44};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; rows[r][i] != 0; ++i) {
      const auto code = static_cast<std::uint8_t>(first[r] + i);
      t[static_cast<unsigned char>(rows[r][i])] = code;
      t[static_cast<unsigned char>(rows[r][i] - 'a' + 'A')] = code;
    }
  }
  for (int d = 1; d <= 9; ++d) t['0' + d] = static_cast<std::uint8_t>(119 + d);
  t['0'] = 129;
  t['-'] = 130;
  t['='] = 131;
  return t;
}();

// The key of "CSI n ~" (and rxvt's "CSI n ^", "CSI n $", "CSI n @"); nullopt when unknown.
// rxvt and the Linux console send Shift+F3 to Shift+F10 as 25~ to 34~ (23~ and 24~ are
// F11 and F12, as in xterm).
std::optional<Scan> tilde_key(int n, int& mods) {
  switch (n) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kInsert;
    case 3:
      return kDelete;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPageUp;
    case 6:
      return kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return function_key(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return function_key(n - 11);
    case 23:
    case 24:
      return function_key(n - 12);
    case 25:
    case 26:
      mods |= kShift;
      return function_key(n - 22);
    case 28:
    case 29:
      mods |= kShift;
      return function_key(n - 23);
    case 31:
    case 32:
    case 33:
    case 34:
      mods |= kShift;
      return function_key(n - 24);
    default:
      return std::nullopt;
  }
}

// The key of a letter final byte (CSI or SS3): arrows, Home, End, F1 to F4.
std::optional<Scan> letter_key(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return function_key(final_byte - 'P' + 1);
    default:
      return std::nullopt;
  }
}

bool is_final(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

// The 8-bit control string introducers: DCS, SOS, OSC, PM, APC.
bool opens_control_string(char32_t c1) {
  return c1 == 0x90 || c1 == 0x98 || c1 == 0x9D || c1 == 0x9E || c1 == 0x9F;
}

constexpr std::uint8_t kBel = 0x07, kSt = 0x9C, kCsi8 = 0x9B;

// How many continuation bytes follow a UTF-8 lead byte; 0 for any other byte.
int continuation_bytes(std::uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return 1;
  if (byte >= 0xE0 && byte <= 0xEF) return 2;
  if (byte >= 0xF0 && byte <= 0xF4) return 3;
  return 0;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, Millis now) {
  if (bytes.empty()) return;
  last_byte_ = now;
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (keys_ == Keys::board && state_ == State::ground) {
      const bool part_of_enter = after_cr_ && (byte == '\n' || byte == 0);
      after_cr_ = byte == '\r';
      if (part_of_enter) continue;
    }
    bool taken = true;
    switch (state_) {
      case State::ground:
        ground(byte);
        break;
      case State::escape:
        taken = escape(byte);
        break;
      case State::csi:
        taken = csi(byte);
        break;
      case State::csi_dollar:
        taken = csi_dollar(byte);
        break;
      case State::mouse:
        taken = mouse(byte);
        break;
      case State::linux_fkey:
        taken = linux_fkey(byte);
        break;
      case State::ss3:
        taken = ss3(byte);
        break;
      case State::utf8:
        taken = utf8(byte);
        break;
      case State::control_string:
        taken = control_string(byte);
        break;
    }
    if (!taken) {
      state_ = State::ground;
      ground(byte);
    }
  }
}

void KeyDecoder::expire(Millis now) {
  if (report_due_ && now >= report_until_) report_due_ = false;
  if (state_ == State::ground || now - last_byte_ < timeout_) return;
  if (report_due_ && may_be_report()) return;  // a slow link's report: its rest is coming
  resolve_unfinished();
}

void KeyDecoder::expect_report(Millis until) {
  report_due_ = true;
  report_until_ = until;
  report_.reset();
}

bool KeyDecoder::may_be_report() const {
  if (state_ == State::escape) return !meta_;
  return state_ == State::csi && !unknown_;  // digits and one ';' so far
}

void KeyDecoder::finish() { resolve_unfinished(); }

std::optional<KeyDecoder::Millis> KeyDecoder::deadline() const {
  if (state_ == State::ground) return std::nullopt;
  const Millis at = last_byte_ + timeout_;
  if (report_due_ && may_be_report() && report_until_ > at) return report_until_;
  return at;
}

std::string KeyDecoder::take() {
  std::string keys;
  keys.swap(out_);
  return keys;
}

void KeyDecoder::resolve_unfinished() {
  switch (state_) {
    case State::escape:
      if (meta_) emit(kEsc);
      emit(kEsc);
      break;
    case State::ss3:
      // ESC O alone is Alt+O (Alt+Shift+O on most terminals).
      if (!meta_ && param_index_ == 0 && !present_[0]) emit_extended(kAltScan['O']);
      break;
    case State::control_string:
      // ESC P or ESC X alone was typed: Alt+P, Alt+X. A string cut off is dropped.
      if (string_empty_ && string_opener_ != 0) {
        if (const std::uint8_t scan = kAltScan[string_opener_]; scan != 0) emit_extended(scan);
      }
      break;
    case State::csi_dollar:
      if (!unknown_) dispatch_csi('~', kShift);  // rxvt's Shift form, nothing after it
      break;
    default:
      break;  // an unfinished CSI, mouse report or UTF-8 sequence is dropped
  }
  state_ = State::ground;
}

void KeyDecoder::emit_extended(std::uint8_t scan) {
  emit(0);
  emit(scan);
}

void KeyDecoder::ground(std::uint8_t byte) {
  if (byte == kEsc) {
    state_ = State::escape;
    meta_ = false;
  } else if (byte == 0x00) {
    emit_extended(3);  // Ctrl+@ (Ctrl+Space): the PC's 0,3
  } else if (byte == 0x7F || byte == 0x08) {
    emit(8);  // Backspace, whichever byte the terminal sends for it
  } else if (byte < 0x80 || charset_ == Charset::cp437) {
    emit(byte);
  } else if (opens_control_string(byte)) {
    start_control_string(0);  // a raw C1 byte, never a UTF-8 lead byte
  } else if (byte == kCsi8) {
    start_csi();
  } else {
    // A UTF-8 lead byte; C0, C1 and F5-FF never start a character.
    if (byte >= 0xC2 && byte <= 0xDF) {
      utf8_due_ = 1;
      code_point_ = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      utf8_due_ = 2;
      code_point_ = byte & 0x0Fu;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      utf8_due_ = 3;
      code_point_ = byte & 0x07u;
    } else {
      return;  // dropped
    }
    utf8_length_ = utf8_due_ + 1;
    meta_ = false;
    state_ = State::utf8;
  }
}

bool KeyDecoder::escape(std::uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    start_parameters();  // meta_ stays: ESC ESC [ A is Alt+Up
    state_ = byte == '[' ? State::csi : State::ss3;
    return true;
  }
  if (byte == kEsc) {
    // ESC ESC: the first is an Esc of its own unless a key sequence follows (Alt+key).
    if (meta_) emit(kEsc);
    meta_ = true;
    return true;
  }
  if (meta_) emit(kEsc);
  if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X') {
    start_control_string(byte);
    return true;
  }
  if (byte < 0x20 || byte == 0x7F) {
    // Esc followed quickly by a control key: two keys.
    emit(kEsc);
    return false;
  }
  state_ = State::ground;
  if (byte >= 0x80) {
    // Alt with a non-ASCII character has no PC key: a UTF-8 character is read to its end
    // (meta_ marks it to be dropped), a code page 437 byte is dropped at once.
    if (charset_ == Charset::utf8) {
      ground(byte);
      meta_ = state_ == State::utf8;
    }
    return true;
  }
  if (const std::uint8_t scan = kAltScan[byte]; scan != 0) emit_extended(scan);
  return true;  // Alt with any other character has no PC key: dropped
}

void KeyDecoder::start_csi() {
  start_parameters();
  meta_ = false;
  state_ = State::csi;
}

void KeyDecoder::start_parameters() {
  params_[0] = params_[1] = 0;
  present_[0] = present_[1] = false;
  param_index_ = 0;
  length_ = 0;
  unknown_ = false;
}

void KeyDecoder::digit(std::uint8_t byte) {
  if (byte == ';') {
    if (++param_index_ >= kMaxParams) unknown_ = true;
    return;
  }
  if (param_index_ >= kMaxParams) return;
  int& p = params_[param_index_];
  p = p * 10 + (byte - '0');
  if (p > kMaxValue) p = kMaxValue;
  present_[param_index_] = true;
}

int KeyDecoder::modifiers(int index) const {
  int mods = 0;
  if (present_[index] && params_[index] >= 1) mods = (params_[index] - 1) & 7;
  if (meta_) mods |= kAlt;
  return mods;
}

bool KeyDecoder::csi(std::uint8_t byte) {
  if (byte < 0x20 || byte > 0x7E) return false;  // not part of any sequence
  if (++length_ > kMaxLength) unknown_ = true;
  if (byte == '[' && length_ == 1) {
    state_ = State::linux_fkey;  // Linux console F1-F5: CSI [ A to CSI [ E
    return true;
  }
  if (byte == 'M' && length_ == 1 && keys_ == Keys::terminal) {
    // X10 mouse report: button, column and row follow as one character each (a board
    // terminal's CSI M is Ctrl+Page Up instead).
    state_ = State::mouse;
    mouse_due_ = 3;
    utf8_due_ = 0;
    return true;
  }
  if ((byte >= '0' && byte <= '9') || byte == ';') {
    digit(byte);
  } else if (byte == '$' && present_[0] && param_index_ == 0 && !unknown_) {
    // rxvt ends Shift forms with '$' after one number; a final byte right after makes it
    // an intermediate instead (DECRPM's CSI 4 $ y and the like).
    state_ = State::csi_dollar;
  } else if (is_final(byte)) {
    state_ = State::ground;
    if (!unknown_) dispatch_csi(byte, 0);
  } else {
    unknown_ = true;  // private markers, intermediates: no key uses them
  }
  return true;
}

bool KeyDecoder::csi_dollar(std::uint8_t byte) {
  if (is_final(byte) || (byte >= 0x20 && byte <= 0x2F)) {
    unknown_ = true;  // a longer sequence, no key: dropped at its final byte
    state_ = State::csi;
    return csi(byte);
  }
  state_ = State::ground;
  dispatch_csi('~', kShift);
  return false;  // the byte after the key is read on its own
}

bool KeyDecoder::mouse(std::uint8_t byte) {
  if (byte < 0x20) return false;  // no report: dropped
  if (charset_ == Charset::utf8) {
    // Reports past column 95 may come UTF-8 encoded (xterm's mode 1005).
    if (utf8_due_ > 0) {
      if ((byte & 0xC0) != 0x80) return false;
      if (--utf8_due_ > 0) return true;
    } else if ((utf8_due_ = continuation_bytes(byte)) > 0) {
      return true;
    }
  }
  if (--mouse_due_ == 0) state_ = State::ground;
  return true;
}

bool KeyDecoder::linux_fkey(std::uint8_t byte) {
  if (byte < 0x20 || byte > 0x7E) return false;
  if (!is_final(byte)) {
    unknown_ = true;
    return true;
  }
  state_ = State::ground;
  if (!unknown_ && byte >= 'A' && byte <= 'E') {
    emit_extended(pick(function_key(byte - 'A' + 1), meta_ ? kAlt : 0));
  }
  return true;
}

bool KeyDecoder::ss3(std::uint8_t byte) {
  if (byte < 0x20 || byte > 0x7E) return false;
  if (++length_ > kMaxLength) unknown_ = true;
  if ((byte >= '0' && byte <= '9') || byte == ';') {
    digit(byte);  // old xterm puts the modifier here: ESC O 5 P is Ctrl+F1
  } else if (is_final(byte)) {
    state_ = State::ground;
    if (!unknown_) dispatch_ss3(byte);
  } else {
    unknown_ = true;
  }
  return true;
}

bool KeyDecoder::utf8(std::uint8_t byte) {
  if ((byte & 0xC0) != 0x80) return false;  // the character broke off: dropped
  code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
  if (--utf8_due_ > 0) return true;
  state_ = State::ground;
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool valid = code_point_ >= kLeast[utf8_length_] && code_point_ <= 0x10FFFF &&
                     !(code_point_ >= 0xD800 && code_point_ <= 0xDFFF);
  if (valid && opens_control_string(code_point_)) {
    start_control_string(0);
    return true;
  }
  if (valid && code_point_ == kCsi8) {
    start_csi();
    return true;
  }
  if (!valid || meta_) return true;
  const int cp437 = cp437_from_unicode(code_point_);
  if (cp437 > 0) emit(static_cast<std::uint8_t>(cp437));
  return true;
}

void KeyDecoder::start_control_string(std::uint8_t opener) {
  state_ = State::control_string;
  meta_ = false;
  string_opener_ = opener;
  string_empty_ = true;
  string_escape_ = false;
  string_c2_ = false;
  utf8_due_ = 0;
}

bool KeyDecoder::control_string(std::uint8_t byte) {
  if (string_escape_) {
    // ESC \ is ST; an ESC before anything else ends the string and begins a new sequence,
    // as in a terminal's own parser.
    string_escape_ = false;
    if (byte == '\\') {
      state_ = State::ground;
      return true;
    }
    state_ = State::escape;
    meta_ = false;
    return escape(byte);
  }
  string_empty_ = false;
  if (byte == kEsc) {
    string_escape_ = true;
    return true;
  }
  if (byte == kBel) {
    state_ = State::ground;
    return true;
  }
  if (charset_ == Charset::utf8) {
    // 8-bit ST, encoded (C2 9C) or raw; a 0x9C inside another character's encoding is no ST.
    if (utf8_due_ > 0 && (byte & 0xC0) == 0x80) {
      --utf8_due_;
      if (std::exchange(string_c2_, false) && byte == kSt) state_ = State::ground;
      return true;
    }
    string_c2_ = byte == 0xC2;
    utf8_due_ = continuation_bytes(byte);
    if (byte == kSt) state_ = State::ground;
  }
  return true;
}

bool KeyDecoder::dispatch_board_csi(std::uint8_t final_byte, int mods) {
  std::optional<Scan> key;
  switch (final_byte) {
    case 'K':
      key = kEnd;
      break;
    case '@':
      key = kInsert;
      break;
    case 'V':
      key = kPageUp;
      break;
    case 'U':
      key = kPageDown;
      break;
    case 'L':
      key = kHome;
      mods |= kCtrl;
      break;
    case 'M':
      key = kPageUp;
      mods |= kCtrl;
      break;
    default:
      return false;
  }
  emit_extended(pick(*key, mods));
  return true;
}

void KeyDecoder::dispatch_csi(std::uint8_t final_byte, int extra_modifiers) {
  if (final_byte == 'R' && report_due_ && present_[0] && present_[1] && extra_modifiers == 0) {
    report_ = CursorReport{params_[0], params_[1]};
    report_due_ = false;
    return;
  }
  int mods = extra_modifiers | modifiers(1);
  if (keys_ == Keys::board && !present_[0] && dispatch_board_csi(final_byte, mods)) return;
  std::optional<Scan> key;
  switch (final_byte) {
    case '~':
      key = tilde_key(params_[0], mods);
      break;
    case '^':
      key = tilde_key(params_[0], mods);
      mods |= kCtrl;
      break;  // rxvt Ctrl
    case '@':
      key = tilde_key(params_[0], mods);
      mods |= kCtrl | kShift;
      break;  // rxvt
    case 'Z':
      emit_extended(15);
      return;  // Shift+Tab
    case 'a':
    case 'b':
    case 'c':
    case 'd':  // rxvt Shift+arrows
      key = letter_key(static_cast<std::uint8_t>(final_byte - 'a' + 'A'));
      mods |= kShift;
      break;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      // A modified F1-F4 is CSI 1 ; m: with another first number this is a report of the
      // terminal's (a cursor position: row ; column R), no key.
      if (present_[0] && present_[1] && params_[0] != 1) return;
      key = letter_key(final_byte);
      break;
    default:
      key = letter_key(final_byte);
      break;
  }
  if (key) emit_extended(pick(*key, mods));
}

void KeyDecoder::dispatch_ss3(std::uint8_t final_byte) {
  int mods = modifiers(present_[1] ? 1 : 0);
  if (final_byte >= 'a' && final_byte <= 'd') {  // rxvt Ctrl+arrows
    mods |= kCtrl;
    final_byte = static_cast<std::uint8_t>(final_byte - 'a' + 'A');
  }
  if (const auto key = letter_key(final_byte)) {
    emit_extended(pick(*key, mods));
    return;
  }
  if (keys_ == Keys::board && (final_byte == 'w' || final_byte == 'x')) {
    emit_extended(pick(function_key(final_byte - 'w' + 3), mods));  // ANSI-BBS F3, F4
    return;
  }
  if (meta_ || mods != 0) return;
  // The numeric keypad in application mode, left in that mode by an earlier program.
  if (final_byte == 'M')
    emit('\r');
  else if (final_byte >= 'p' && final_byte <= 'y')
    emit(static_cast<std::uint8_t>('0' + final_byte - 'p'));
  else if (final_byte == 'k')
    emit('+');
  else if (final_byte == 'm')
    emit('-');
  else if (final_byte == 'j')
    emit('*');
  else if (final_byte == 'o')
    emit('/');
  else if (final_byte == 'n')
    emit('.');
}

}  // namespace console::vt
