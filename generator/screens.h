// The three screen files: written to the current directory, shown through the command
// interpreter's "type", acknowledged at the Press-Return prompt, deleted on the way out.
// Every failure to create or write a file, or to start the interpreter, throws DosError.
#pragma once

#include <string_view>

#include "core/console.h"

namespace generator {

enum class ScreenFile { logo, closing, information };

// The file's name ("vrxlogo.ans", "vrx3.ans", "vrx2.ans") and its bytes as written to disk.
std::string_view screen_file_name(ScreenFile screen);
std::string_view screen_file_bytes(ScreenFile screen);

// Creates the screen's file (emptying one of that name), writes all its lines, closes it.
void write_screen_file(ScreenFile screen);
// Runs "type <name>" through a fresh command interpreter and waits for it.
void show_screen_file(console::Console& con, std::string_view name);
// The seven-piece prompt at (32, 24), then colours 0 on 0 and a wait for one whole key.
// The cursor stays visible, right after the prompt. An extended key is taken whole, so
// nothing of it is left for whatever reads keys next.
void press_return(console::Console& con);
// Start-up: two empty lines, the logo and its prompt, then the closing screen's file
// (written, not shown) and the information screen with its prompt; leaves 3 on 0.
void show_opening_screens(console::Console& con);
// After the last page: shows "vrx3.ans" with its prompt, clears, leaves 3 on 0.
void show_closing_screen(console::Console& con);
// Colours 0 on 0, then four interpreter runs that delete the three files.
void remove_screen_files(console::Console& con);
// Removes the three files directly, without the interpreter, for every way out but an error
// report (which leaves them): those still there after remove_screen_files, or all of them
// after a run cut off by a signal or the end of the input. Only regular files go; a link of
// one's name is not the program's. Never fails.
void discard_screen_files();

}  // namespace generator
