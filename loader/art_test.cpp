// The logos' files taken apart into the lines the intro writes.
#include "art.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace loader {
namespace {

TEST(ArtLines, SplitAtCrLfOnly) {
  const auto split = [](std::string_view s) {
    return art_lines({reinterpret_cast<const unsigned char*>(s.data()), s.size()});
  };
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split("a\r\n\r\nb\r\n"), (V{"a", "", "b"}));
  EXPECT_EQ(split("a\r\nb"), (V{"a", "b"}));
  EXPECT_EQ(split("a\nb\rc\r\n"), (V{"a\nb\rc"}));
  EXPECT_EQ(split(""), V{});
}

}  // namespace
}  // namespace loader
