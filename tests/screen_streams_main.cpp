// Writes the programs' key screens as byte streams for a terminal described by the
// environment (TERM, COLORTERM, the locale's charset), as the terminal host would choose:
//
//   screen_streams DIR [FORM]   DIR/<screen>.rendered and DIR/<screen>.plain for every key
//                               screen; FORM (truecolor, standard, eight) sets the colour
//                               form instead of the environment's choice
//
// A terminal fed either file must show the same cells.
#include <clocale>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "screen_streams.h"

int main(int argc, char** argv) {
  using Colors = console::vt::Renderer::Colors;
  const std::map<std::string, Colors> forms = {
      {"truecolor", Colors::truecolor}, {"standard", Colors::standard}, {"eight", Colors::eight}};
  if (argc < 2 || argc > 3 || (argc == 3 && !forms.contains(argv[2]))) {
    std::cerr << "usage: screen_streams DIR [truecolor|standard|eight]\n";
    return 2;
  }
  std::setlocale(LC_ALL, "");
  console::terminal::TerminalOptions options =
      console::terminal::TerminalOptions::from_environment();
  if (argc == 3) options.colors = forms.at(argv[2]);
  const std::filesystem::path dir = std::filesystem::absolute(argv[1]);
  std::filesystem::create_directories(dir);
  for (const streams::KeyScreen& s : streams::key_screens()) {
    if (s.frames.empty()) {
      std::cerr << s.name << ": no frames\n";
      return 1;
    }
    std::ofstream(dir / (s.name + ".rendered"), std::ios::binary)
        << streams::rendered(s.frames, options);
    std::ofstream(dir / (s.name + ".plain"), std::ios::binary)
        << streams::plain(s.frames.back(), options);
    std::cout << s.name << '\n';
  }
  return 0;
}
