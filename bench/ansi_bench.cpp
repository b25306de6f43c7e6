// The console's ANSI driver against libvterm's parser and its screen layer (which, like the
// driver, ends in cells), on three streams fed in 4 KiB writes as a pipe delivers them: the
// synthetic art stream, the programs' own screen files reshuffled with random renditions,
// and plain art lines. The driver is measured with its glyph runs ("runs") and as the
// byte-at-a-time machine alone ("bytes").
//
// `bench_ansi --count STREAM WHO` feeds one 1 MiB pass and nothing else, for instruction
// counts under callgrind (`--collect-atstart=no`: only the pass is counted). WHO is a
// variant name below, "libvterm-parser" or "libvterm-screen".
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>
#include <vterm.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "art_stream.h"
#include "core/ansi.h"

namespace {

constexpr std::size_t kStreamSize = 16u << 20;
constexpr std::size_t kCountSize = 1u << 20;
constexpr std::size_t kWriteSize = 4096;

struct Stream {
  const char* name;
  std::string (*make)(std::size_t, std::uint32_t);
  std::uint32_t start;
};
const Stream kStreams[] = {
    {"synthetic", bench::make_art_stream, 1994},
    {"screen-files", bench::make_screen_files_stream, 1993},
    {"plain-lines", bench::make_plain_lines_stream, 1995},
};

struct Variant {
  const char* name;
  console::AnsiDriver::Glyphs glyphs;
};
const Variant kVariants[] = {
    {"runs", console::AnsiDriver::Glyphs::runs},
    {"bytes", console::AnsiDriver::Glyphs::one_at_a_time},
};

template <typename Write>
void feed(const std::string& stream, Write write) {
  for (std::size_t at = 0; at < stream.size(); at += kWriteSize)
    write(std::string_view(stream).substr(at, kWriteSize));
}

// One pass of `stream` through the driver, or through libvterm.
class Subject {
 public:
  virtual ~Subject() = default;
  virtual void pass(const std::string& stream) = 0;
};

class Driver final : public Subject {
 public:
  explicit Driver(console::AnsiDriver::Glyphs glyphs) : driver_(screen_, glyphs) {}
  void pass(const std::string& stream) override {
    feed(stream, [&](std::string_view part) { driver_.write(part); });
    benchmark::DoNotOptimize(screen_.bytes().data());
  }

 private:
  console::Screen screen_;
  console::AnsiDriver driver_;
};

class Libvterm final : public Subject {
 public:
  explicit Libvterm(bool with_screen) : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_,
                   0);  // 8-bit input: bytes are code page glyphs, not UTF-8
    if (with_screen) vterm_screen_reset(vterm_obtain_screen(vt_), 1);
  }
  ~Libvterm() override { vterm_free(vt_); }
  void pass(const std::string& stream) override {
    feed(stream, [&](std::string_view part) { vterm_input_write(vt_, part.data(), part.size()); });
  }

 private:
  VTerm* vt_;
};

std::unique_ptr<Subject> subject(std::string_view who) {
  if (who == "libvterm-parser") return std::make_unique<Libvterm>(false);
  if (who == "libvterm-screen") return std::make_unique<Libvterm>(true);
  for (const Variant& v : kVariants) {
    if (who == v.name) return std::make_unique<Driver>(v.glyphs);
  }
  return nullptr;
}

const Stream* stream_named(std::string_view name) {
  for (const Stream& s : kStreams) {
    if (name == s.name) return &s;
  }
  return nullptr;
}

__attribute__((noinline)) void counted_pass(Subject& s, const std::string& stream) {
  CALLGRIND_START_INSTRUMENTATION;
  CALLGRIND_TOGGLE_COLLECT;
  s.pass(stream);
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_STOP_INSTRUMENTATION;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--count") == 0) {
    const Stream* stream = stream_named(argv[2]);
    std::unique_ptr<Subject> s = subject(argv[3]);
    if (stream == nullptr || s == nullptr) {
      std::fprintf(stderr, "bench_ansi: no stream %s or no subject %s\n", argv[2], argv[3]);
      return 2;
    }
    const std::string bytes = stream->make(kCountSize, stream->start);
    s->pass(bytes);  // warm: caches filled, pages touched
    counted_pass(*s, bytes);
    return 0;
  }
  std::vector<std::string> streams;
  streams.reserve(std::size(kStreams));
  for (const Stream& st : kStreams) streams.push_back(st.make(kStreamSize, st.start));
  std::vector<std::string> whos = {"libvterm-parser", "libvterm-screen"};
  for (const Variant& v : kVariants) whos.emplace_back(v.name);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    for (const std::string& who : whos) {
      const std::string name = std::string(kStreams[i].name) + "/" + who;
      const std::string* bytes = &streams[i];
      benchmark::RegisterBenchmark(name.c_str(), [bytes, who](benchmark::State& state) {
        std::unique_ptr<Subject> s = subject(who);
        for (auto _ : state) {
          s->pass(*bytes);
          benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
      })->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
