// The console's ANSI driver against libvterm on the same 16 MiB art stream, fed in 4 KiB
// writes as a pipe delivers it. libvterm's parser alone (no state or screen layer) is the
// yardstick the driver must beat, although the driver also paints every cell; libvterm with
// its screen layer is measured too, for the cost of a whole emulator.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <string>
#include <string_view>

#include "art_stream.h"
#include "console/ansi.h"

namespace {

constexpr std::size_t kStreamSize = 16u << 20;
constexpr std::size_t kWriteSize = 4096;

const std::string& art() {
  static const std::string stream = bench::make_art_stream(kStreamSize);
  return stream;
}

template <typename Write>
void feed(const std::string& stream, Write write) {
  for (std::size_t at = 0; at < stream.size(); at += kWriteSize)
    write(std::string_view(stream).substr(at, kWriteSize));
}

void BM_AnsiDriver(benchmark::State& state) {
  const std::string& stream = art();
  console::Screen screen;
  console::AnsiDriver driver(screen);
  for (auto _ : state) {
    feed(stream, [&](std::string_view part) { driver.write(part); });
    benchmark::DoNotOptimize(screen.bytes().data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_AnsiDriver)->Unit(benchmark::kMillisecond);

void BM_LibvtermParser(benchmark::State& state) {
  const std::string& stream = art();
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);  // 8-bit input: bytes are code page glyphs, not UTF-8
  for (auto _ : state) {
    feed(stream, [&](std::string_view part) { vterm_input_write(vt, part.data(), part.size()); });
    benchmark::ClobberMemory();
  }
  vterm_free(vt);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_LibvtermParser)->Unit(benchmark::kMillisecond);

void BM_LibvtermScreen(benchmark::State& state) {
  const std::string& stream = art();
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) {
    feed(stream, [&](std::string_view part) { vterm_input_write(vt, part.data(), part.size()); });
    benchmark::ClobberMemory();
  }
  vterm_free(vt);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_LibvtermScreen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
