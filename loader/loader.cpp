#include "loader.h"

#include "player.h"

namespace loader {
namespace {

// Standard output, the timer and the key test of the console.
class ConsoleIo final : public ScriptIo {
 public:
  explicit ConsoleIo(console::Console& con) : con_(con) {}
  void write(std::string_view text) override { con_.write_stdout(text); }
  // The console presents before it waits, and consecutive delays keep absolute deadlines,
  // so the cycle does not drift however long a frame takes to reach the terminal.
  void wait(int ms) override { con_.delay(ms); }
  bool key_waiting() override { return con_.key_waiting(); }

 private:
  console::Console& con_;
};

}  // namespace

int run(console::Console& con) {
  static const Script script = intro_script();
  ConsoleIo io(con);
  return play(script, io);
}

}  // namespace loader
