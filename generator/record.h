// The application record: two boxes of line glyphs, open on the right, one line per
// answer, each a fixed label followed by the answer as given. Twenty lines, each ended by
// CR LF, nothing after the last.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "generator/interest.h"

namespace generator {

// "vrxansi.app", "vrxprog.app", "vrxcour.app" or "vrxdist.app".
std::string_view record_file_name(Interest interest);

// The file's bytes. Pre: `general_answers` holds indexes 0-9 and `interest_answers` 0-7
// (index 0 unused).
std::string application_record(Interest interest, const std::vector<std::string>& general_answers,
                               const std::vector<std::string>& interest_answers);

// Writes the record as the interest's file, replacing an earlier record only once the new
// one is complete (console::dos::DosFile::write_whole_file): a failure leaves an earlier record
// whole and nothing new beside it, and throws DosError naming the interest's file; a record
// name the user may not write fails as a plain create would.
void write_application_record(Interest interest, const std::vector<std::string>& general_answers,
                              const std::vector<std::string>& interest_answers);

}  // namespace generator
