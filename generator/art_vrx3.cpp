/*
 * Hands out the embedded array's bytes as a non-owning view.
 */
#include "generator/art.h"
#include "generator_vrx3_data.h"

namespace generator::art {

std::string_view vrx3() {
  return {reinterpret_cast<const char*>(vrx3_ans.data()), vrx3_ans.size()};
}

}  // namespace generator::art
