#include "frames.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "core/scripted_host.h"
#include "dos/run.h"
#include "generator/flow.h"
#include "loader/loader.h"
#include "package/package.h"
#include "package/worked_example.h"
#include "tests/scratch_dir.h"

namespace bench {
namespace {

namespace keys = console::keys;

std::string read_file(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A whole run of `entry` on `host` in a scratch directory. `ended_well` looks at the exit
// status, whether script keys were left undelivered, and the directory before it goes.
template <typename Check>
Recording record(const char* program, console::ScriptedHost& host, console::dos::Entry entry,
                 Check ended_well) {
  const vrx_testing::ScratchDir scratch("vrx-frames", vrx_testing::ScratchDir::Enter::yes);
  Recording r{program, {}, console::dos::run_program(host, {}, entry)};
  r.as_scripted = ended_well(r.status, host.keys_left());
  r.frames.reserve(host.frames().size());
  for (const console::Frame& f : host.frames()) r.frames.push_back(f.page);
  return r;
}

}  // namespace

Recording record_vrxapp() {
  const std::string script = package::testing::cat({
      "\r", "\r", "1\r",  // the two opening prompts, the menu
      // General page: a typo mended with Left, Delete and Insert, a letter refused in the
      // birthdate, Up and Down, Home and End.
      "Night Oxl", keys::left, keys::left, keys::del, keys::insert, "w", keys::end, "\r",
      "Jane Roe\r", "12-o5-75\r", "555-0123\r", "555-0199", keys::up, keys::down, "\r",
      "386DX/40 4MB\r", "14.4 V.32bis\r", keys::home, "120MB\r", "None", keys::ctrl_f10,
      // Interest page (ANSi artist).
      "3\r", "5\r", "Red Fox\r", "Blue Jay\r", "The Den\r", "Fox Hole", keys::insert, "s", "\r",
      "Jay's Perch", keys::ctrl_f10,
      "\r",  // the closing screen's prompt; the record is written
  });
  console::ScriptedHost host;
  host.type_apart(script);
  return record("vrxapp", host, generator::run, [](int status, bool keys_left) {
    const std::string file = read_file("vrxansi.app");
    return status == 0 && !keys_left && file.find("Night Owl") != std::string::npos &&
           file.find("Jay's Perch") != std::string::npos;
  });
}

Recording record_brivolox() {
  console::ScriptedHost host;
  host.type_apart(package::testing::kWorkedKeys);
  return record("brivolox", host, package::run, [](int status, bool keys_left) {
    return status == 1 && !keys_left &&
           read_file("BRIVOLOX.TXT").find("3rd: Jay's Perch") != std::string::npos;
  });
}

Recording record_loader() {
  // One second of the small logo, three whole cycles, then a key.
  console::ScriptedHost host;
  host.type_at(console::Millis(1000 + 3 * 8925 + 100), "x");
  return record("loader", host, loader::run, [](int status, bool keys_left) {
    return status == 255 && keys_left;  // the key that ends it stays unread
  });
}

}  // namespace bench
