// The program's spine: the background, the output file, the welcome question, the pages in
// their fixed order and the ending screen.
#pragma once

#include "package/state.h"

namespace package {

// Copies the background screen onto the page; the cursor stays.
void show_background(State& s);
// Opens "BRIVOLOX.TXT" for writing, creating it when missing but keeping what it holds
// until the applicant continues. When it cannot be opened: the message in light red at the
// cursor and the run ends with status 1.
void create_file(State& s);
// The top title bar, the welcome box and its question, then every page in order and the
// ending screen. "N" ends the run at once with status 1 and the file untouched.
void get_info(State& s);
// The ending screen with the cursor hidden, until one key.
void wrap_up(State& s);

}  // namespace package
