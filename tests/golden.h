// Golden pages: a page written out as its text, its colour maps and its cursor, compared
// with a file kept beside the tests, so that a change to art or layout shows as a readable
// diff. With VRX_UPDATE_GOLDEN=1 in the environment the file is written instead; a missing
// file fails the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/scripted_host.h"

namespace vrx_testing {

// The page as a golden file holds it: "text", the 25 rows as UTF-8; "foreground" and
// "background", one digit a cell; the cursor's place and whether it shows.
inline std::string golden_page(const console::Screen& page) {
  const std::string colors = console::dump_colors(page);
  const std::size_t half = colors.size() / 2;
  const console::Cursor& cursor = page.cursor();
  return "text\n" + console::dump_text(page) + "foreground\n" + colors.substr(0, half) +
         "background\n" + colors.substr(half) + "cursor " + std::to_string(cursor.column) + "," +
         std::to_string(cursor.row) + (cursor.visible ? " shown\n" : " hidden\n");
}

// Compares `actual` with the file `path`, or writes it there under VRX_UPDATE_GOLDEN=1.
inline void expect_golden(const std::filesystem::path& path, const std::string& actual) {
  const char* update = std::getenv("VRX_UPDATE_GOLDEN");
  if (update != nullptr && std::string_view(update) == "1") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "missing golden file " << path << " (VRX_UPDATE_GOLDEN=1 writes it)";
    return;
  }
  const std::string expected{std::istreambuf_iterator<char>(in), {}};
  if (expected == actual) return;
  // The lines that differ, as they read, each under the section and row it belongs to.
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) out.push_back(line);
    return out;
  };
  const std::vector<std::string> want = lines(expected), got = lines(actual);
  std::string report;
  std::string section;
  int row = 0, shown = 0;
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string* w = i < want.size() ? &want[i] : nullptr;
    const std::string* g = i < got.size() ? &got[i] : nullptr;
    const std::string& here = w != nullptr ? *w : *g;
    if (here == "text" || here == "foreground" || here == "background") {
      section = here, row = 0;
    } else if (here.rfind("cursor", 0) == 0) {
      section = "cursor", row = 0;
    } else {
      ++row;
    }
    if (w != nullptr && g != nullptr && *w == *g) continue;
    if (++shown > 12) {
      report += "...\n";
      break;
    }
    report += (row > 0 ? section + " row " + std::to_string(row) : section) +
              ":\n  golden: " + (w ? *w : "(none)") + "\n  now:    " + (g ? *g : "(none)") + "\n";
  }
  ADD_FAILURE() << "page differs from golden file " << path
                << " (VRX_UPDATE_GOLDEN=1 rewrites it):\n"
                << report;
}

// Compares `page`, as golden_page() writes it, with the file <dir>/<name>.txt.
inline void expect_golden_page(std::string_view dir, std::string_view name,
                               const console::Screen& page) {
  expect_golden(std::filesystem::path(dir) / (std::string(name) + ".txt"), golden_page(page));
}

// A key screen that typing reaches: the name of its golden file, and the keys typed after
// those of the screens before it in its table.
struct TypedScreen {
  std::string_view name;
  std::string_view keys;
};

}  // namespace vrx_testing
