// What a board terminal sends and gets: the key decoder's board keys and the renderer's
// board family.
#include <gtest/gtest.h>

#include <string>

#include "board/board_host.h"
#include "core/screen.h"
#include "vt/key_decoder.h"
#include "vt/renderer.h"

namespace {

using console::vt::KeyDecoder;
using console::vt::Renderer;
using Millis = KeyDecoder::Millis;
using namespace std::string_literals;

std::string decode(const std::string& bytes, KeyDecoder::Keys keys = KeyDecoder::Keys::board) {
  KeyDecoder d(KeyDecoder::Charset::cp437, Millis(250), keys);
  d.feed(bytes, Millis(0));
  d.finish();
  return d.take();
}

TEST(BoardKeys, SequencesOfBoardTerminals) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"\r", "\r"},
      {"\r\n", "\r"},
      {"\r\0"s, "\r"},
      {"a\r\nb\r\0c\r"s, "a\rb\rc\r"},
      {"\r\r\n", "\r\r"},
      {"\n", "\n"},  // Ctrl+J alone stays
      {"\x7f", "\b"},
      {"\b", "\b"},
      {"\x1b[H", "\0\x47"s},      // Home
      {"\x1b[K", "\0\x4f"s},      // End (SyncTERM)
      {"\x1b[@", "\0\x52"s},      // Insert
      {"\x1b[V", "\0\x49"s},      // Page Up
      {"\x1b[U", "\0\x51"s},      // Page Down
      {"\x1b[L", "\0\x77"s},      // Ctrl+Home
      {"\x1bOw", "\0\x3d"s},      // F3 (ANSI-BBS)
      {"\x1bOx", "\0\x3e"s},      // F4
      {"\x1b[11~", "\0\x3b"s},    // F1 (SyncTERM)
      {"\x1b[21;5~", "\0\x67"s},  // Ctrl+F10
      {"\x1b[13;2~", "\0\x56"s},  // Shift+F3
      {"\x1b[A", "\0\x48"s},
      {"\x82", "\x82"},          // code page 437 passes
      {"\x1b[1;5R", "\0\x60"s},  // Ctrl+F3
      {"\x1b[25;2R", ""},        // a cursor position report (row 25) is no key
      {"a\x1b[24;80Rb", "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.in), c.out) << c.in;
  // The terminal's decoder is unchanged: Ctrl+J and the keypad's 7 stay themselves.
  EXPECT_EQ(decode("\r\n", KeyDecoder::Keys::terminal), "\r\n");
  EXPECT_EQ(decode("\x1bOw", KeyDecoder::Keys::terminal), "7");
}

TEST(BoardKeys, EscTimeoutAllowsForTheNetwork) {
  KeyDecoder d(KeyDecoder::Charset::cp437, Millis(250), KeyDecoder::Keys::board);
  d.feed("\x1b", Millis(0));
  d.expire(Millis(40));
  d.feed("[", Millis(40));
  d.expire(Millis(80));
  d.feed("A", Millis(80));
  EXPECT_EQ(d.take(), "\0\x48"s);  // an arrow split 40 ms apart
  d.feed("\x1b", Millis(100));
  ASSERT_TRUE(d.deadline());
  EXPECT_EQ(d.deadline()->count(), 350);
  d.expire(Millis(349));
  EXPECT_FALSE(d.has_keys());
  d.expire(Millis(350));
  EXPECT_EQ(d.take(), "\x1b");
}

// The Esc timeout follows the link: the configured time, at least about twice the probe's
// round trip, and never past the longest an option may set.
TEST(BoardKeys, EscTimeoutFollowsTheRoundTrip) {
  struct Case {
    int configured, round_trip, timeout;
  } const cases[] = {{250, 20, 250}, {250, 300, 600}, {1000, 300, 1000}, {250, 9000, 5000}};
  for (const Case& c : cases) {
    EXPECT_EQ(board::esc_timeout_for(Millis(c.configured), Millis(c.round_trip)).count(), c.timeout)
        << c.configured << " ms configured, " << c.round_trip << " ms round trip";
  }
}

TEST(BoardRenderer, OnlyWhatBoardTerminalsKnow) {
  Renderer r(Renderer::Colors::standard, Renderer::Glyphs::cp437, Renderer::Shapes::decscusr, {},
             Renderer::Family::board);
  console::Screen page;
  page.put(1, 1, {0xDB, 0x1E});   // yellow on blue
  page.put(2, 1, {'A', 0x17});    // grey on blue: bright off
  page.put(80, 25, {'Z', 0x07});  // the last cell: safe with auto-wrap off
  const std::string first = r.frame(page);
  EXPECT_EQ(first.rfind("\x1b[?7l", 0), 0u) << "auto-wrap off first";
  EXPECT_NE(first.find("\x1b[0;1;33;44m\xDB"), std::string::npos);
  EXPECT_NE(first.find("\x1b[0;37;44mA"), std::string::npos);
  EXPECT_EQ(first.find("?2026"), std::string::npos);
  EXPECT_EQ(first.find("38;2"), std::string::npos);
  EXPECT_EQ(first.find("\x1b[9"), std::string::npos) << "no SGR 90-97";
  for (unsigned char c : first)
    EXPECT_TRUE(c >= 0x20 || c == 0x1b || c == '\r' || c == '\n' || c == '\b');
  // A bigger change goes without synchronized-output brackets too.
  for (int col = 1; col <= 40; ++col) page.put(col, 10, {'x', 0x0C});
  const std::string second = r.frame(page);
  EXPECT_FALSE(second.empty());
  EXPECT_EQ(second.find("?2026"), std::string::npos);
  EXPECT_NE(r.too_small_notice(40, 20).find("Terminal too small"), std::string::npos);
  EXPECT_EQ(r.too_small_notice(40, 20).find("?2026"), std::string::npos);
  EXPECT_NE(r.leave({}).find("\x1b[?7h"), std::string::npos);
}

}  // namespace
