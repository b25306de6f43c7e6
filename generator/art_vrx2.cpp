/*
 * Exposes the embedded array as text, in place, without copying.
 */
#include "generator/art.h"
#include "generator_vrx2_data.h"

namespace generator::art {

std::string_view vrx2() {
  return {reinterpret_cast<const char*>(vrx2_ans.data()), vrx2_ans.size()};
}

}  // namespace generator::art
