// Lines on a sysop's terminal, and the spool directory's name and exclusive creation.
#include "board/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "board/spool.h"
#include "tests/scratch_dir.h"

namespace board {
namespace {

TEST(Options, ErrorLinesShowEveryByteSafely) {
  struct Case {
    std::string text, shown;
  } const cases[] = {
      {"DOOR32.SYS", "DOOR32.SYS"},
      {"a\nb\rc\x1b[2Jd\x7f", "a\\x0ab\\x0dc\\x1b[2Jd\\x7f"},
      {"C:\\BBS", "C:\\\\BBS"},
      {"Zo\xc3\xab \xe2\x95\x94 \xf0\x9f\x98\x80", "Zo\xc3\xab \xe2\x95\x94 \xf0\x9f\x98\x80"},
      {"\xc2\x9b"
       "6n \x9b \xc3 \xc0\xaf \xed\xa0\x80",
       "\\xc2\\x9b6n \\x9b \\xc3 \\xc0\\xaf \\xed\\xa0\\x80"},  // C1, stray, overlong, surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(escaped(c.text), c.shown) << c.text;
}

TEST(Spool, NamesAreSafe) {
  const std::time_t t = 1706710000;  // some moment; the stamp is local time
  const std::string name = spool_name(t, 3, "Jane  Roe/../../etc;rm -rf *");
  const std::string rest = name.substr(16);  // after "YYYYMMDD-HHMMSS-"
  EXPECT_EQ(rest, "n3-Jane_Roeetcrm_-rf");
  for (char c : name)
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << name;
  EXPECT_EQ(spool_name(t, 0, "\xC9\xCD\xE3 ..").substr(16), "n0-caller");  // box lines, pi
  EXPECT_LE(spool_name(t, 1, std::string(200, 'a')).size(), 16u + 3 + 40);
}

// Letters with accents keep their base letter, as transliteration to ASCII does (iconv's
// //TRANSLIT, Unicode's decompositions): from code page 437 (a board's drop file) and from
// UTF-8 (a board that writes UTF-8, or a name typed decomposed).
TEST(Spool, AccentedNamesKeepTheirBaseLetters) {
  const std::time_t t = 1706710000;
  struct Case {
    const char* what;
    std::string caller, name;
  } const cases[] = {
      {"code page 437", "Jos\x82 M\x81ller", "Jose_Muller"},
      {"UTF-8", "Jos\xC3\xA9 M\xC3\xBCller", "Jose_Muller"},
      {"UTF-8, decomposed", "Jose\xCC\x81 Mu\xCC\x88ller", "Jose_Muller"},
      {"code page 437 capitals, sharp s",
       "\x8E\x99 Stra\xE1"
       "e",
       "AO_Strasse"},
      {"ligatures and strokes",
       "\xC3\x86r\xC3\xB8sk\xC3\xB8"
       "bing \xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "AEroskobing_Lodz"},
      {"Latin Extended-A",
       "Du\xC5\xA1"
       "an \xC4\x8C"
       "apek",
       "Dusan_Capek"},
      {"nothing Latin", "\xE5\xB1\xB1\xE7\x94\xB0", "caller"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spool_name(t, 1, c.caller).substr(19), c.name) << c.what;
  }
}

TEST(Spool, DirectoriesAreCreatedExclusively) {
  vrx_testing::ScratchDir dir("spool");
  const auto root = dir / "apps";  // created when missing
  std::set<std::filesystem::path> made;
  // The same name is asked for three times; a directory handed out twice would collapse in the set
  // and leave fewer than 3.
  for (int i = 0; i < 3; ++i) made.insert(make_spool_dir(root, "same"));
  EXPECT_EQ(made.size(), 3u);
  EXPECT_TRUE(made.count(root / "same") && made.count(root / "same-2") &&
              made.count(root / "same-3"));
  dir.write("file", "x");
  // The root is a regular file here, so no directory can be made under it. A
  // std::filesystem::filesystem_error would pass too, as it derives from std::runtime_error.
  EXPECT_THROW(make_spool_dir(dir / "file", "n"), std::runtime_error);
}

}  // namespace
}  // namespace board
