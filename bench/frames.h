// The frames each program presents during one whole scripted run, as the scripted host keeps
// them: the sequence a terminal host would have to draw, ready to be fed to any renderer.
#pragma once

#include <string>
#include <vector>

#include "core/screen.h"

namespace bench {

struct Recording {
  std::string program;                  // "vrxapp", "brivolox", "loader"
  std::vector<console::Screen> frames;  // in the order they were presented
  int status = 0;                       // the run's exit status
  bool as_scripted = false;  // it ended as the script leads it, leaving the file it should
};

// vrxapp: both opening screens, the menu, both pages of the ANSi artist questionnaire with
// typing and editing keys in every field, the closing screen, the record and the way out.
Recording record_vrxapp();
// brivolox: the worked example, the whole questionnaire to the ending screen's key.
Recording record_brivolox();
// loader: both logos and three caption cycles, then a key.
Recording record_loader();

}  // namespace bench
