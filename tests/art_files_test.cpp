// The rules every embedded art file keeps, one table over them all: the screens themselves
// are pinned cell for cell by the programs' golden pages, which cannot see these.
#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "brivolox_lib_data.h"
#include "loader_lib_data.h"
#include "vrxapp_lib_data.h"

namespace {

struct ArtFile {
  const char* name;
  std::span<const unsigned char> bytes;
  bool stored;  // a 4000-byte screen of cells and attributes; otherwise ANSI text
};

const ArtFile kFiles[] = {
    {"vrxlogo.ans", generator::art::vrxlogo_ans, false},
    {"vrx2.ans", generator::art::vrx2_ans, false},
    {"vrx3.ans", generator::art::vrx3_ans, false},
    {"small_logo.ans", loader::art::small_logo_ans, false},
    {"large_logo.ans", loader::art::large_logo_ans, false},
    {"intro.bin", package::art::intro_bin, true},
    {"end.bin", package::art::end_bin, true},
};

// Whether ESC [ `params` `final_byte` is a sequence the ANSI driver acts on, in a form it
// reads as the art means it (renditions without blink among them).
bool driver_knows(std::string_view params, char final_byte) {
  const auto numbers_only = params.find_first_not_of("0123456789;") == std::string_view::npos;
  switch (final_byte) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'f':
    case 'K':
    case 's':
    case 'u':
      return numbers_only;
    case 'J':
      return params == "2";
    case 'h':
    case 'l':
      return params == "?7";
    case 'm': {
      if (!numbers_only) return false;
      for (std::size_t start = 0; start <= params.size();) {
        const std::size_t semi = std::min(params.find(';', start), params.size());
        const int n =
            semi == start ? 0 : std::atoi(std::string(params.substr(start, semi - start)).c_str());
        if (!(n == 0 || n == 1 || (30 <= n && n <= 37) || (40 <= n && n <= 47))) return false;
        start = semi + 1;
      }
      return true;
    }
    default:
      return false;
  }
}

// ANSI text: only sequences the driver knows, every line ended by CR LF (no CR or LF
// alone), and no line reaching column 80 (where the driver would wrap or scroll).
// Stored screens: no attribute with the blink bit.
TEST(ArtFiles, KeepTheRulesTheDriverAndThePageNeed) {
  for (const ArtFile& file : kFiles) {
    SCOPED_TRACE(file.name);
    ASSERT_FALSE(file.bytes.empty());
    if (file.stored) {
      ASSERT_EQ(file.bytes.size(), 4000u);
      for (std::size_t i = 1; i < file.bytes.size(); i += 2) {
        ASSERT_EQ(file.bytes[i] & 0x80, 0) << "blink bit in cell " << i / 2;
      }
      continue;
    }
    const std::string_view text(reinterpret_cast<const char*>(file.bytes.data()),
                                file.bytes.size());
    EXPECT_TRUE(text.ends_with("\r\n")) << "the last line ends with CR LF";
    int line = 1, column = 1;  // where the next glyph lands
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\x1B') {
        ASSERT_LT(i + 1, text.size());
        ASSERT_EQ(text[i + 1], '[') << "line " << line;
        std::size_t end = i + 2;
        while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7E)) ++end;
        ASSERT_LT(end, text.size()) << "a sequence cut off, line " << line;
        const std::string_view params = text.substr(i + 2, end - i - 2);
        EXPECT_TRUE(driver_knows(params, text[end]))
            << "line " << line << ": ESC [" << params << text[end];
        const int n = params.empty() ? 1 : std::atoi(std::string(params).c_str());
        if (text[end] == 'C') column += n;
        if (text[end] == 'D') column = std::max(1, column - n);
        i = end;
      } else if (c == '\r') {
        EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "a CR alone, line " << line;
      } else if (c == '\n') {
        EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "an LF alone, line " << line;
        ++line;
        column = 1;
      } else {
        EXPECT_LT(column, 80) << "line " << line << " reaches column 80";
        ++column;
      }
    }
  }
}

}  // namespace
