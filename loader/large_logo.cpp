/*
 * Serves the large logo as views into its embedded data.
 */
#include "art.h"
#include "loader_large_logo_data.h"

namespace loader {

std::vector<std::string_view> large_logo_lines() { return art_lines(art::large_logo_ans); }

}  // namespace loader
