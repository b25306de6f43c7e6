// `bench_keys PROGRAM KEYS`: vrxapp or brivolox on a host that keeps and draws every page it
// is shown through the renderer, as the terminal host does (16 colours, bce and rep), with KEYS
// keys typed in its first field once it waits there: a letter, then Backspace, and again. Counted
// under callgrind for two values of KEYS, the difference over the extra keys is what one more typed
// key costs, the start of the program set apart.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/scripted_host.h"
#include "dos/run.h"
#include "generator/flow.h"
#include "package/package.h"
#include "tests/scratch_dir.h"
#include "vt/renderer.h"

namespace {

class DrawingHost final : public console::ScriptedHost {
 public:
  void present(const console::Screen& screen) override {
    last_ = screen;
    bytes_ += renderer_.frame(last_).size();
  }
  std::size_t bytes() const { return bytes_; }

 private:
  console::vt::Renderer renderer_{
      console::vt::Renderer::Colors::standard, console::vt::Renderer::Glyphs::utf8,
      console::vt::Renderer::Shapes::decscusr,
      console::vt::TerminalAbilities{.erase_in_colour = true, .repeat = true}};
  console::Screen last_;
  std::size_t bytes_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string_view program = argc == 3 ? argv[1] : "";
  const int keys = argc == 3 ? std::atoi(argv[2]) : -1;
  if ((program != "vrxapp" && program != "brivolox") || keys < 0) {
    std::fprintf(stderr, "usage: bench_keys vrxapp|brivolox KEYS\n");
    return 2;
  }
  // To the first field: vrxapp's two opening prompts and its menu; brivolox's welcome.
  std::string script = program == "vrxapp" ? "\r\r1\r" : "y";
  for (int k = 0; k < keys; ++k) script += k % 2 == 0 ? "x" : "\b";
  const vrx_testing::ScratchDir scratch("vrx-keys", vrx_testing::ScratchDir::Enter::yes);
  DrawingHost host;
  host.type_apart(script);
  console::dos::run_program(host, {}, program == "vrxapp" ? generator::run : package::run);
  std::printf("%zu bytes drawn\n", host.bytes());
  return host.keys_left() ? 1 : 0;
}
