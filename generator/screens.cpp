/*
 * Writes three embedded screens to the current directory as files, has the command interpreter
 * type them out, and deletes them at the end. A ScreenFile value picks both the name and the
 * bytes. show_closing_screen writes nothing itself: it needs the file that show_opening_screens
 * laid down earlier, in the same current directory. press_return leaves black on black behind, so
 * its callers set the colours again.
 */
#include "generator/screens.h"

#include <array>
#include <filesystem>
#include <string>

#include "core/colors.h"
#include "dos/dos_file.h"
#include "vrxapp_lib_data.h"

namespace generator {

namespace color = console::color;
namespace {

// The view refers to the array itself, so the array must outlive it; the length is N, so zero
// bytes count too.
template <std::size_t N>
std::string_view bytes_of(const std::array<unsigned char, N>& data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

}  // namespace

std::string_view screen_file_name(ScreenFile screen) {
  switch (screen) {
    case ScreenFile::logo:
      return "vrxlogo.ans";
    case ScreenFile::closing:
      return "vrx3.ans";
    case ScreenFile::information:
      return "vrx2.ans";
  }
  // Reached only by a value outside the enumerators. A new screen needs a case here and in
  // screen_file_bytes, and a place in discard_screen_files' list.
  return {};
}

std::string_view screen_file_bytes(ScreenFile screen) {
  switch (screen) {
    case ScreenFile::logo:
      return bytes_of(art::vrxlogo_ans);
    case ScreenFile::closing:
      return bytes_of(art::vrx3_ans);
    case ScreenFile::information:
      return bytes_of(art::vrx2_ans);
  }
  return {};
}

void write_screen_file(ScreenFile screen) {
  // As the record is written: a new file renamed into place, so a hard link at the name
  // never has another name's file overwritten. Deleted at the end: no sync.
  console::dos::DosFile::write_whole_file(std::string(screen_file_name(screen)),
                                          screen_file_bytes(screen),
                                          console::dos::DosFile::Durability::scratch);
}

void show_screen_file(console::Console& con, std::string_view name) {
  // The name goes in unquoted, so it must hold no spaces.
  con.run_command("type " + std::string(name));
}

void press_return(console::Console& con) {
  struct Piece {
    int foreground;
    std::string_view text;
  };
  // Yellow at both ends through light red and red to dark grey in the middle.
  static constexpr Piece kPieces[] = {{color::yellow, "\xFE P"}, {color::light_red, "r"},
                                      {color::red, "e"},         {color::dark_grey, "ss Ret"},
                                      {color::red, "u"},         {color::light_red, "r"},
                                      {color::yellow, "n \xFE"}};
  con.locate({.column = 32, .row = 24, .visible = true});
  // The pieces are 3, 1, 1, 6, 1, 1 and 3 characters, printed end to end from column 32 to 47,
  // which leaves the cursor at 48.
  for (const Piece& piece : kPieces) {
    con.set_colors(piece.foreground, 0);
    con.print(piece.text);
  }
  con.set_colors(color::black, color::black);
  con.wait_byte();  // one byte: an extended key leaves its scan code for the next reader
}

void show_opening_screens(console::Console& con) {
  con.print_line();
  con.print_line();
  write_screen_file(ScreenFile::logo);
  show_screen_file(con, screen_file_name(ScreenFile::logo));
  press_return(con);
  con.set_colors(color::cyan, color::black);
  con.clear();
  write_screen_file(ScreenFile::closing);  // shown only after a questionnaire
  write_screen_file(ScreenFile::information);
  show_screen_file(con, screen_file_name(ScreenFile::information));
  press_return(con);
  con.set_colors(color::cyan, color::black);
}

void show_closing_screen(console::Console& con) {
  con.set_colors(color::cyan, color::black);
  con.clear();
  con.run_command("@echo off");
  show_screen_file(con, screen_file_name(ScreenFile::closing));
  press_return(con);
  con.clear();
  con.set_colors(color::cyan, color::black);
}

void remove_screen_files(console::Console& con) {
  con.set_colors(color::black, color::black);
  con.run_command("echo off");
  con.run_command("Del Vrx2.ans");
  con.run_command("Del Vrx3.ans");
  con.run_command("del vrxlogo.ans");
}

void discard_screen_files() {
  for (const ScreenFile screen : {ScreenFile::logo, ScreenFile::closing, ScreenFile::information}) {
    const std::filesystem::path name(screen_file_name(screen));
    std::error_code ignored;
    // symlink_status looks at the name itself, so a symbolic link stays even when it points to a
    // regular file; a missing file is skipped too. With the error code passed in, a failed check
    // or removal doesn't throw and the loop goes on.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(name, ignored))) {
      std::filesystem::remove(name, ignored);
    }
  }
}

}  // namespace generator
