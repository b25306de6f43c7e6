// Random keys against random field layouts that lie within the screen. Checks that the
// editor keeps every value at its field's width while editing and after Esc, trims after
// finishing, never touches element 0, and keeps the cursor inside a field while it edits.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/scripted_host.h"
#include "generator/edit_form.h"

namespace {

// Takes bytes from the front of the input; zeros once it is used up.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t next() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  int below(int n) { return next() % n; }
};

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const int count = 1 + in.below(8);
  const auto n = static_cast<std::size_t>(count + 1);
  std::vector<std::int16_t> rows(n), columns(n), guard(n), lengths(n), types(n);
  std::vector<std::string> values(n);
  values[0] = "element 0";
  for (std::size_t i = 1; i < n; ++i) {
    rows[i] = static_cast<std::int16_t>(1 + in.below(25));
    columns[i] = static_cast<std::int16_t>(1 + in.below(80));
    lengths[i] = static_cast<std::int16_t>(1 + in.below(81 - columns[i]));
    types[i] = static_cast<std::int16_t>(in.below(4));
    guard[i] = static_cast<std::int16_t>(in.below(3) == 0 ? 1 : 0);
    const int start_length = in.below(lengths[i] + 4);
    for (int j = 0; j < start_length; ++j) values[i].push_back(static_cast<char>(in.next()));
  }
  // The rest are keys, as DOS bytes (0 and a scan code for an extended key).
  console::ScriptedHost host;
  host.type(std::string(reinterpret_cast<const char*>(in.data), in.size));
  console::Console con(host);
  con.screen().set_wrap(console::Wrap::deferred);

  bool returned = true;
  try {
    generator::edit_form(con, rows, columns, static_cast<std::int16_t>(count), guard, values,
                         lengths, types);
  } catch (const console::RunEnded&) {
    returned = false;  // the keys ran out while the editor waited
  }

  check(values[0] == "element 0");
  const console::Cursor& cursor = con.screen().cursor();
  const bool finished = returned && !cursor.visible;
  for (std::size_t i = 1; i < n; ++i) {
    const auto width = static_cast<std::size_t>(lengths[i]);
    if (finished) {
      check(values[i].size() <= width);
      check(values[i].empty() || values[i].back() != ' ');
      check(values[i].find('\0') == std::string::npos);
    } else {
      check(values[i].size() == width);
    }
  }
  if (!finished) {
    // Waiting for a key, or left with Esc: the cursor is shown in one of the fields.
    check(cursor.visible);
    bool inside = false;
    for (std::size_t i = 1; i < n; ++i) {
      inside = inside || (cursor.row == rows[i] && cursor.column >= columns[i] &&
                          cursor.column < columns[i] + lengths[i]);
    }
    check(inside);
  }
  return 0;
}
