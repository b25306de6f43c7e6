/*
 * Splits the small logo's ANSI art into lines through art_lines.
 */
#include "art.h"
#include "loader_small_logo_data.h"

namespace loader {

std::vector<std::string_view> small_logo_lines() { return art_lines(art::small_logo_ans); }

}  // namespace loader
