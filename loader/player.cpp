/*
 * Carries out script steps through a ScriptIo; a key found by play_steps is what stops play.
 */
#include "player.h"

namespace loader {

bool play_steps(std::span<const Step> steps, ScriptIo& io) {
  for (const Step& step : steps) {
    switch (step.op) {
      case Op::write:
        io.write(step.text);
        break;
      case Op::wait:
        io.wait(step.ms);
        break;
      case Op::key_test:
        if (io.key_waiting()) return true;
        break;
    }
  }
  return false;
}

int play(const Script& script, ScriptIo& io) {
  if (play_steps(script.intro, io)) return kExitStatus;
  // The cycle needs a key_test step, or this loop never ends.
  while (!play_steps(script.cycle, io)) {
  }
  return kExitStatus;
}

}  // namespace loader
