/*
 * Gives callers a view over the embedded array, its length included.
 */
#include "generator/art.h"
#include "generator_vrxlogo_data.h"

namespace generator::art {

std::string_view vrxlogo() {
  return {reinterpret_cast<const char*>(vrxlogo_ans.data()), vrxlogo_ans.size()};
}

}  // namespace generator::art
