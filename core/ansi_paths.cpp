// The ANSI driver with any set of its fast paths, for measurements and tests: one machine
// built for each set that differs in what it does (the sequence cache is filled by the tight
// CSI loop, and vectors speed up only runs taken whole, so either alone is the set without).
#include <utility>

#include "ansi.h"
#include "ansi_machine.h"

namespace console {
namespace {

constexpr unsigned effective(unsigned paths) {
  paths &= kAllFastPaths;
  if (!(paths & kCsiNumbers)) paths &= ~unsigned{kSequenceCache};
  if (!(paths & kGlyphRuns)) paths &= ~unsigned{kVectorRuns};
  return paths;
}

using Make = std::unique_ptr<ansi_detail::Machine> (*)(Screen&);

template <unsigned Paths>
std::unique_ptr<ansi_detail::Machine> make(Screen& screen) {
  return std::make_unique<ansi_detail::PathsMachine<effective(Paths)>>(screen);
}

template <unsigned... Paths>
constexpr std::array<Make, sizeof...(Paths)> table(std::integer_sequence<unsigned, Paths...>) {
  return {&make<Paths>...};
}

constexpr auto kMakers = table(std::make_integer_sequence<unsigned, kAllFastPaths + 1>{});

}  // namespace

AnsiDriver::AnsiDriver(Screen& screen, unsigned paths)
    : machine_(kMakers[effective(paths)](screen)) {}

}  // namespace console
