// The intro presenter: the small logo with "Presents . . .", the large logo, and six
// captions fading in and out on row 24 until a key is waiting.
#pragma once

#include "core/console.h"

namespace loader {

// Runs the intro on `con`. Returns 255 when a key ends it (the only way it ends), leaving
// the key waiting, and the page, colours and cursor as the last output left them.
int run(console::Console& con);

}  // namespace loader
