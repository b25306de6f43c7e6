/*
 * Feeds byte strings to KeyDecoder and compares the DOS key bytes that come out, so no terminal or
 * real clock is involved. Table rows go through check() and decode(), which give each row a fresh
 * UTF-8 decoder, one read at time 0 and an expiry at 1000 ms. Tests about timeouts, split reads,
 * due reports or board keys drive a decoder by hand, because there the order and times of the
 * calls are what is tested. Many comparisons pass both sides through hex() so that control bytes
 * are readable in a failure.
 */
#include "key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console::vt {
namespace {

using namespace std::string_literals;
using Millis = KeyDecoder::Millis;

std::string hex(std::string_view bytes) {
  std::string out;
  // Two digits, a space and the terminating zero fill the four bytes exactly.
  char buf[4];
  for (char c : bytes) {
    // Without the cast, a signed char such as 0xB3 would widen to a negative int and print as
    // FFFFFFB3, cut short by the buffer.
    std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned char>(c));
    out += buf;
  }
  // A visible word for no output, since many rows expect a sequence to vanish.
  return out.empty() ? "(none)" : out;
}

// Everything `input` gives when it arrives in one read and then nothing more comes.
std::string decode(std::string_view input,
                   KeyDecoder::Charset charset = KeyDecoder::Charset::utf8) {
  KeyDecoder d(charset);
  d.feed(input, Millis(0));
  // 1000 ms is far past the default 25 ms, so whatever is still pending is resolved here; without
  // this call a lone Esc would give nothing.
  d.expire(Millis(1000));
  return d.take();
}

// The s suffix keeps the zero byte; a plain "\0" would convert to an empty string. ext(72) is the
// bytes 00 48, and codes above 127 still fit: ext(133) is 00 85.
std::string ext(int scan) { return "\0"s + static_cast<char>(scan); }

// The strings are std::string so that zero bytes survive in them, provided the literal has the s
// suffix. `family` only labels a failure; it selects no decoder setting.
struct Case {
  const char* family;
  std::string input;
  std::string keys;
};

// EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(hex(decode(c.input)), hex(c.keys)) << c.family << ": input " << hex(c.input);
  }
}

// The numbers before '~' have gaps: 15 is F5 but 17 is F6, and 21 is F10 but 23 is F11. The scan
// codes run on from F1 (59) to F10 (68), then jump to 133 and 134 for F11 and F12.
TEST(KeyDecoder, XtermAndVteNormalAndApplicationCursorMode) {
  check({
      {"xterm", "\x1b[A", ext(72)},     {"xterm", "\x1b[B", ext(80)},
      {"xterm", "\x1b[C", ext(77)},     {"xterm", "\x1b[D", ext(75)},
      {"xterm", "\x1b[H", ext(71)},     {"xterm", "\x1b[F", ext(79)},
      {"xterm app", "\x1bOA", ext(72)}, {"xterm app", "\x1bOD", ext(75)},
      {"xterm app", "\x1bOH", ext(71)}, {"xterm app", "\x1bOF", ext(79)},
      {"xterm", "\x1b[2~", ext(82)},    {"xterm", "\x1b[3~", ext(83)},
      {"xterm", "\x1b[5~", ext(73)},    {"xterm", "\x1b[6~", ext(81)},
      {"xterm", "\x1bOP", ext(59)},     {"xterm", "\x1bOS", ext(62)},
      {"xterm", "\x1b[15~", ext(63)},   {"xterm", "\x1b[17~", ext(64)},
      {"xterm", "\x1b[21~", ext(68)},   {"xterm", "\x1b[23~", ext(133)},
      {"xterm", "\x1b[24~", ext(134)},  {"xterm", "\x1b[Z", ext(15)},
  });
}

// The second parameter is 1 plus the modifier bits: 5 is 1+4, Ctrl; 6 is 1+1+4, Ctrl+Shift; 7 is
// 1+2+4, Ctrl+Alt. CSI 1;5R also has the form of a cursor report for row 1, column 5; with no
// report due it is read as Ctrl+F3.
TEST(KeyDecoder, XtermModifierParameters) {
  check({
      {"Ctrl+F3", "\x1b[1;5R", ext(96)},
      {"Ctrl+F10", "\x1b[21;5~", ext(103)},
      {"Shift+F1", "\x1b[1;2P", ext(84)},
      {"Alt+F4", "\x1b[1;3S", ext(107)},
      {"Shift+F10", "\x1b[21;2~", ext(93)},
      {"Alt+F10", "\x1b[21;3~", ext(113)},
      {"Shift+F11", "\x1b[23;2~", ext(135)},
      {"Ctrl+F12", "\x1b[24;5~", ext(138)},
      {"Alt+F12", "\x1b[24;3~", ext(140)},
      {"Ctrl+Shift+F3: Ctrl wins", "\x1b[1;6R", ext(96)},
      {"Ctrl+Alt+F3: Alt wins", "\x1b[1;7R", ext(106)},
      {"Ctrl+Left", "\x1b[1;5D", ext(115)},
      {"Ctrl+Right", "\x1b[1;5C", ext(116)},
      {"Shift+Up is Up", "\x1b[1;2A", ext(72)},
      {"Alt+Down", "\x1b[1;3B", ext(160)},
      {"Ctrl+Home", "\x1b[1;5H", ext(119)},
      {"Ctrl+Delete", "\x1b[3;5~", ext(147)},
      {"old xterm SS3 modifier", "\x1bO5P", ext(94)},
  });
}

// Here the final byte carries the modifier: '~' none, '^' Ctrl, '$' Shift, '@' both. CSI 13^ is
// therefore Ctrl+F3, while Shift+F3 has a number of its own, 25. The '$' rows get their key only
// from decode()'s expiry, as a further byte could still have changed the meaning.
TEST(KeyDecoder, RxvtForms) {
  check({
      {"Ctrl+F3", "\x1b[13^", ext(96)},
      {"Ctrl+F10", "\x1b[21^", ext(103)},
      {"Home", "\x1b[7~", ext(71)},
      {"End", "\x1b[8~", ext(79)},
      {"F1", "\x1b[11~", ext(59)},
      {"F4", "\x1b[14~", ext(62)},
      {"Ctrl+Up", "\x1bOa", ext(141)},
      {"Ctrl+Left", "\x1bOd", ext(115)},
      {"Shift+Up", "\x1b[a", ext(72)},
      {"Shift+Right", "\x1b[c", ext(77)},
      {"Shift+F3", "\x1b[25~", ext(86)},
      {"Shift+F10", "\x1b[34~", ext(93)},
      {"Shift+F11", "\x1b[23$", ext(135)},
      {"Shift+Home", "\x1b[7$", ext(71)},
      {"Ctrl+Shift+F2", "\x1b[12@", ext(95)},
      {"Alt+Up as ESC prefix", "\x1b\x1b[A", ext(152)},
  });
}

// The Linux console puts a second '[' before the letter of F1 to F5. Taking that '[' as the final
// byte would leave the letter behind as typed text.
TEST(KeyDecoder, LinuxConsoleTmuxAndScreen) {
  check({
      {"linux F1", "\x1b[[A", ext(59)},
      {"linux F5", "\x1b[[E", ext(63)},
      {"linux F6", "\x1b[17~", ext(64)},
      {"linux Home", "\x1b[1~", ext(71)},
      {"linux End", "\x1b[4~", ext(79)},
      {"tmux Ctrl+F3", "\x1b[1;5R", ext(96)},
      {"tmux F1", "\x1bOP", ext(59)},
      {"screen Up (keypad mode)", "\x1bOA", ext(72)},
      {"keypad Enter, application mode", "\x1bOM", "\r"},
      {"keypad 7, application mode", "\x1bOw", "7"},
  });
}

// Alt+letter gives the key's scan code, which follows keyboard position rather than the alphabet:
// Q is 16, A is 30, Z is 44, and case makes no difference. Ctrl+Space sends a zero byte and
// becomes 0 3, since a lone 0 is never output. The Alt+A literal is split because "\x1ba" would be
// read as one hex escape.
TEST(KeyDecoder, ControlKeysAndAltLetters) {
  check({
      {"Enter", "\r", "\r"},
      {"Ctrl+J", "\n", "\n"},
      {"Tab", "\t", "\t"},
      {"Backspace 127", "\x7f", "\b"},
      {"Backspace 8", "\b", "\b"},
      {"Ctrl+S", "\x13", "\x13"},
      {"Ctrl+Q", "\x11", "\x11"},
      {"Ctrl+Space", "\0"s, ext(3)},
      {"Alt+Q", "\x1bq", ext(16)},
      {"Alt+P", "\x1bp", ext(25)},
      {"Alt+A",
       "\x1b"
       "a",
       ext(30)},
      {"Alt+L", "\x1bl", ext(38)},
      {"Alt+Z", "\x1bz", ext(44)},
      {"Alt+M", "\x1bm", ext(50)},
      {"Alt+R", "\x1br", ext(19)},
      {"Alt+O", "\x1bo", ext(24)},
      {"Alt+Shift+R", "\x1bR", ext(19)},
      {"ESC O alone is Alt+O", "\x1bO", ext(24)},
      {"lone Esc", "\x1b", "\x1b"},
      {"two Escs", "\x1b\x1b", "\x1b\x1b"},
      {"Esc then Enter", "\x1b\r", "\x1b\r"},
      {"plain text", "aZ 9~", "aZ 9~"},
  });
}

// The trailing x shows that dropping stops exactly at the sequence's end. The 100 digits pass both
// the length limit of 32 and the value limit of 9999, yet are swallowed up to the '~'. A control
// byte or new ESC that cuts a sequence short is read again as input of its own.
TEST(KeyDecoder, UnknownSequencesAreDroppedWholeAndTheNextKeySurvives) {
  check({
      {"device attributes reply", "\x1b[?1;2cx", "x"},
      {"bracketed paste start", "\x1b[200~x", "x"},
      {"modifyOtherKeys", "\x1b[27;5;9~x", "x"},
      {"unknown final", "\x1b[5Ex", "x"},
      {"unknown tilde number", "\x1b[99~x", "x"},
      {"far too long", "\x1b[" + std::string(100, '1') + "~x", "x"},
      {"Alt with punctuation", "\x1b,x", "x"},
      {"SGR mouse report", "\x1b[<0;12;5Mx", "x"},
      {"sequence cut by a new one", "\x1b[1;\x1b[A", ext(72)},
      {"sequence cut by a control byte", "\x1b[1\rx", "\rx"},
      {"unfinished at the timeout", "\x1b[1;5", ""},
  });
}

// A terminal's replies and reports between two typed letters leave exactly those letters,
// in both charsets and with board keys too; rxvt's '$' Shift forms stay keys.
TEST(KeyDecoder, RepliesAndReportsBetweenKeysAreDroppedWhole) {
  const std::vector<std::pair<const char*, std::string>> replies = {
      {"DECRPM, private", "\x1b[?2026;2$y"},
      {"DECRPM, ANSI mode", "\x1b[4;2$y"},
      {"one number, '$' and a final byte", "\x1b[5$@"},
      {"SGR mouse press", "\x1b[<0;12;5M"},
      {"SGR mouse release", "\x1b[<0;12;5m"},
      {"urxvt mouse", "\x1b[32;12;5M"},
      {"focus in", "\x1b[I"},
      {"focus out", "\x1b[O"},
      {"cursor position report", "\x1b[12;40R"},
      {"intermediates only", "\x1b[ q"},
      {"parameter bytes after an intermediate", "\x1b[?1$1y"},
      {"8-bit CSI, UTF-8 encoded",
       "\xc2\x9b"
       "12;40R"},
      {"8-bit DECRPM, UTF-8 encoded", "\xc2\x9b?2026;2$y"},
  };
  for (const auto& [what, reply] : replies) {
    EXPECT_EQ(hex(decode("A" + reply + "B")), hex("AB")) << what;
    KeyDecoder board(KeyDecoder::Charset::cp437, Millis(250), KeyDecoder::Keys::board);
    board.feed("A" + reply + "B", Millis(0));
    board.expire(Millis(1000));
    // The 8-bit rows start with 0xC2, which is a letter in code page 437, so only the replies that
    // start with ESC must vanish there.
    if (reply[0] == '\x1b') {
      EXPECT_EQ(hex(board.take()), hex("AB")) << what << ", board keys";
    }
  }
  // Mouse rows: the three items after CSI M are characters, so C3 80 counts as one, and so does a
  // raw FF. Shift rows: Enter, ESC and '5' are no final bytes, so the '$' key is emitted and the
  // byte is then read afresh. The X10 rows use the default keys because on a board a bare CSI M is
  // Ctrl+Page Up.
  check({
      {"X10 mouse report", "A\x1b[M !!B", "AB"},
      {"X10 mouse report past column 95, UTF-8 encoded", "A\x1b[M \xc3\x80!B", "AB"},
      {"X10 mouse report, high raw bytes",
       "A\x1b[M\x20\xff\x7f"
       "B",
       "AB"},
      {"raw 8-bit CSI in UTF-8",
       "A\x9b"
       "12;40RB",
       "AB"},
      {"8-bit CSI key",
       "\xc2\x9b"
       "A",
       ext(72)},
      {"rxvt Shift+Insert alone", "\x1b[2$", ext(82)},
      {"rxvt Shift+Home, then Enter", "\x1b[7$\r", ext(71) + "\r"},
      {"rxvt Shift+Delete, then a key sequence", "\x1b[3$\x1b[A", ext(83) + ext(72)},
      {"rxvt Shift+F11, then a digit", "\x1b[23$5", ext(135) + "5"},
  });
  // A code page 437 terminal: 0x9B is its cent sign.
  EXPECT_EQ(hex(decode("A\x9b"
                       "B",
                       KeyDecoder::Charset::cp437)),
            hex("A\x9b"
                "B"));
}

// A cursor position report that is due waits for its rest however slow the link, and is
// handed over instead of typed; when none is due, Esc is Esc at the timeout.
TEST(KeyDecoder, ADueReportIsTakenOutWhateverItsSplit) {
  const std::string report = "\x1b[25;3R";
  // Each cut leaves an unfinished beginning, from the lone ESC up to everything but the R.
  for (std::size_t cut = 1; cut < report.size(); ++cut) {
    KeyDecoder d(KeyDecoder::Charset::cp437, Millis(250), KeyDecoder::Keys::board);
    d.expect_report(Millis(10000));
    d.feed("x" + report.substr(0, cut), Millis(0));
    // The deadline is the report's own, not the last byte plus 250 ms; hence the expiry at 5000
    // below must change nothing.
    EXPECT_EQ(d.deadline(), Millis(10000)) << "cut after " << cut;
    d.expire(Millis(5000));
    d.feed(report.substr(cut) + "y", Millis(5000));
    EXPECT_EQ(d.take(), "xy") << "cut after " << cut;
    const auto r = d.take_report();
    ASSERT_TRUE(r) << "cut after " << cut;
    EXPECT_EQ(r->row, 25);
    EXPECT_EQ(r->column, 3);
    EXPECT_FALSE(d.report_due());
  }
  KeyDecoder d(KeyDecoder::Charset::cp437, Millis(250), KeyDecoder::Keys::board);
  d.expect_report(Millis(10000));
  // A completed key sequence is delivered as usual and leaves the expectation standing.
  d.feed("\x1b[A", Millis(0));
  EXPECT_EQ(hex(d.take()), hex(ext(72))) << "a key sequence is no report";
  EXPECT_TRUE(d.report_due());
  d.feed("\x1b", Millis(100));
  // Without the due report this Esc would have been resolved at 350 ms. It is held through 9999
  // and released at exactly 10000, which also ends the expectation.
  d.expire(Millis(9999));
  EXPECT_TRUE(d.unfinished()) << "an Esc may begin the report";
  d.expire(Millis(10000));
  EXPECT_EQ(d.take(), "\x1b") << "no report came: an Esc";
  EXPECT_FALSE(d.report_due());
  // The same bytes with nothing due: the report is dropped, and the Esc after it is back on the
  // ordinary timeout, 20000 + 250.
  d.feed("\x1b[25;3R\x1b", Millis(20000));
  d.expire(Millis(20250));
  EXPECT_EQ(d.take(), "\x1b") << "a report nobody asked for is dropped";
  EXPECT_FALSE(d.take_report());
}

// OSC, DCS, APC, PM and SOS strings (a terminal's replies, a clipboard paste) are dropped
// up to BEL or ST, whatever they hold, in 7-bit and 8-bit form; a string cut off by another
// sequence ends there.
TEST(KeyDecoder, ControlStringsAreDroppedUpToTheirEnd) {
  // ESC inside a string may begin ST; followed by anything but a backslash it ends the string and
  // starts a new sequence. That is why the three bare openers in a row give nothing. The check
  // mark E2 9C 93 holds 9C as a continuation byte, which must not be taken for the 8-bit ST.
  check({
      {"OSC 52 clipboard, BEL", "\x1b]52;c;QQ==\ax", "x"},
      {"OSC 11 colour reply, ST", "\x1b]11;rgb:0000/0000/0000\x1b\\x", "x"},
      {"DCS DECRQSS reply", "\x1bP1$r0m\x1b\\x", "x"},
      {"APC", "\x1b_Gi=1;OK\x1b\\x", "x"},
      {"PM", "\x1b^note\x1b\\x", "x"},
      {"SOS", "\x1bXtext\ax", "x"},
      {"keys inside are no keys",
       "\x1b]0;\r\t\x7f\x03\x1a\x9b\x80\xff"
       "A\ax",
       "x"},
      {"UTF-8 inside, a 0x9C continuation byte no ST", "\x1b]0;\xe2\x9c\x93 ok\ax", "x"},
      {"8-bit OSC in UTF-8, 8-bit ST",
       "\xc2\x9d"
       "0;t\xc2\x9cx",
       "x"},
      {"8-bit DCS in UTF-8, BEL", "\xc2\x90q\ax", "x"},
      {"8-bit APC, PM, SOS in UTF-8",
       "\xc2\x9f"
       "a\ax\xc2\x9e"
       "b\ay\xc2\x98"
       "c\az",
       "xyz"},
      {"raw 8-bit OSC, raw ST",
       "\x9d"
       "0;t\x9cx",
       "x"},
      {"raw 8-bit DCS, APC, PM, SOS",
       "\x90q\ax\x9f"
       "a\x1b\\y\x9e"
       "b\az\x98"
       "c\a!",
       "xyz!"},
      {"cut off by a key sequence", "\x1b]0;tit\x1b[A", ext(72)},
      {"unfinished at the timeout", "\x1b]0;tit", ""},
      {"Alt+Shift+P and Alt+Shift+X alone", "\x1bP", ext(25)},
      {"Alt+Shift+X", "\x1bX", ext(45)},
      {"the other openers alone", "\x1b]\x1b^\x1b_", ""},
      {"Ctrl+G outside a string", "\a", "\a"},
  });
  // The limit of 32 that applies to CSI sequences must not apply here, or the rest of the paste
  // would come out as typed Qs.
  EXPECT_EQ(decode("\x1b]52;c;" + std::string(1 << 20, 'Q') + "\ax"), "x") << "a 1 MiB paste";
  KeyDecoder board(KeyDecoder::Charset::cp437, Millis(250), KeyDecoder::Keys::board);
  // The final CR LF comes out as one CR because of the board keys; no expiry is needed, as nothing
  // is left pending.
  board.feed("\x1b]52;c;QQ==\a\x1bP1$r0m\x1b\\x\r\n", Millis(0));
  EXPECT_EQ(hex(board.take()), hex("x\r")) << "a door's caller";
  // A code page 437 terminal: 7-bit strings go, the bytes 0x90, 0x98 and 0x9D to 0x9F are
  // its letters.
  EXPECT_EQ(hex(decode("\x1b]0;t\ax\x1bPq\x1b\\y", KeyDecoder::Charset::cp437)), hex("xy"));
  EXPECT_EQ(hex(decode("\x90\x98\x9c\x9d\x9e\x9f", KeyDecoder::Charset::cp437)),
            hex("\x90\x98\x9c\x9d\x9e\x9f"));
}

// A string that stops coming is dropped at the timeout; what is typed next is a key again.
TEST(KeyDecoder, AnUnfinishedStringEndsAtTheTimeout) {
  KeyDecoder d;
  d.feed("\x1b]11;rgb:00", Millis(0));
  d.expire(Millis(24));
  EXPECT_TRUE(d.unfinished());
  // This read moves the deadline from 25 to 20 + 25 = 45, so 44 is still too early and 45 is
  // enough.
  d.feed("00/", Millis(20));
  d.expire(Millis(44));
  EXPECT_TRUE(d.unfinished()) << "the timeout counts from the last byte";
  d.expire(Millis(45));
  EXPECT_FALSE(d.unfinished());
  d.feed("x", Millis(500));
  EXPECT_EQ(d.take(), "x");
}

// C0 AF would decode to 2F, a slash, if overlong forms were accepted. When ASCII breaks a
// character off, the partial character is lost but the ASCII byte is kept. An ESC before a
// non-ASCII character is dropped along with it.
TEST(KeyDecoder, Utf8BecomesCodePage437OrIsDropped) {
  check({
      {"e acute", "\xc3\xa9", "\x82"},
      {"box vertical", "\xe2\x94\x82", "\xb3"},
      {"full block", "\xe2\x96\x88", "\xdb"},
      {"no code page 437 form (CJK)",
       "\xe4\xb8\xad"
       "a",
       "a"},
      {"four-byte character",
       "\xf0\x9f\x98\x80"
       "a",
       "a"},
      {"stray continuation byte",
       "\x80"
       "a",
       "a"},
      {"overlong slash",
       "\xc0\xaf"
       "a",
       "a"},
      {"encoded surrogate",
       "\xed\xa0\x80"
       "a",
       "a"},
      {"broken off by ASCII",
       "\xe2\x94"
       "a",
       "a"},
      {"Alt with e acute",
       "\x1b\xc3\xa9"
       "a",
       "a"},
  });
  // In UTF-8 both bytes would be stray continuation bytes and vanish; here they are characters
  // already and pass unchanged.
  EXPECT_EQ(hex(decode("\x82\xb3", KeyDecoder::Charset::cp437)), hex("\x82\xb3"));
}

TEST(KeyDecoder, LoneEscIsDecidedByTheTimeoutExactly) {
  KeyDecoder d;
  d.feed("\x1b", Millis(100));
  // 100 + 25, and the limit is inclusive: 124 leaves the Esc pending, 125 resolves it.
  ASSERT_EQ(d.deadline(), Millis(125));
  d.expire(Millis(124));
  EXPECT_FALSE(d.has_keys()) << "24 ms: not yet";
  d.expire(Millis(125));
  EXPECT_EQ(d.take(), "\x1b") << "25 ms: Esc";
  EXPECT_FALSE(d.deadline());
}

TEST(KeyDecoder, TheTimeoutCountsFromTheLastByte) {
  KeyDecoder d;
  d.feed("\x1b", Millis(0));
  d.feed("[1;", Millis(20));
  d.expire(Millis(40));
  EXPECT_TRUE(d.unfinished());
  // The sequence takes 44 ms in all, longer than the timeout, but its gaps are only 20 and 24 ms.
  d.feed("5R", Millis(44));
  EXPECT_EQ(hex(d.take()), hex(ext(96)));
}

TEST(KeyDecoder, BytesFedTogetherNeverTimeOutAgainstEachOther) {
  // The host resolves timeouts only when no byte was waiting; a late read still decodes.
  KeyDecoder d;
  d.feed("\x1b", Millis(0));
  // The gap is twenty times the timeout, yet feed() does not act on it. A caller that ran
  // expire(500) first would get an Esc, then "[A" as text.
  d.feed("[A", Millis(500));
  EXPECT_EQ(hex(d.take()), hex(ext(72)));
}

TEST(KeyDecoder, EverySplitOfASequenceDecodesLikeTheWhole) {
  // The parts cover CSI, SS3, Linux, rxvt, UTF-8, Alt and doubled-ESC forms. The two control
  // strings at the end add nothing to the expected keys.
  const std::string stream =
      "\x1b[21;5~\x1bOP\x1b[[B\x1b[13^\xe2\x94\x82\x1bq\x1b\x1b[Ax\x1b[1;5R"
      "\x1b]0;\xe2\x9c\x93\x1b\\\xc2\x9d"
      "0\a";
  const std::string whole = decode(stream);
  // Checks the unsplit result against known keys first, so the loop cannot pass by comparing two
  // equally wrong results.
  ASSERT_EQ(hex(whole), hex(ext(103) + ext(59) + ext(60) + ext(96) + "\xb3" + ext(16) + ext(152) +
                            "x" + ext(96)));
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    KeyDecoder d;
    d.feed(std::string_view(stream).substr(0, cut), Millis(0));
    // 24 ms is the last moment at which a cut sequence must still be waiting, even when the cut
    // leaves only its ESC.
    d.expire(Millis(24));
    d.feed(std::string_view(stream).substr(cut), Millis(24));
    d.expire(Millis(1000));
    EXPECT_EQ(hex(d.take()), hex(whole)) << "cut after byte " << cut;
  }
}

TEST(KeyDecoder, EndOfInputResolvesAnUnfinishedEsc) {
  KeyDecoder d;
  d.feed("a\x1b", Millis(0));
  // No time is passed: the pending Esc is resolved at once, although its 25 ms have not run out.
  d.finish();
  EXPECT_EQ(d.take(), "a\x1b");
  EXPECT_FALSE(d.unfinished());
}

}  // namespace
}  // namespace console::vt
