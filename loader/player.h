// Plays a Script: the intro once, then the caption cycle until a key test finds a key.
#pragma once

#include <span>
#include <string_view>

#include "script.h"

namespace loader {

// The exit status of every run: a waiting key is the only way the intro ends.
inline constexpr int kExitStatus = 255;

// What the script needs from the machine it runs on.
class ScriptIo {
 public:
  virtual ~ScriptIo() = default;
  virtual void write(std::string_view text) = 0;  // on screen before the next wait starts
  virtual void wait(int ms) = 0;
  virtual bool key_waiting() = 0;  // must not take the key
};

// Plays `steps` in order; true when a key test found a key, with nothing played after it.
bool play_steps(std::span<const Step> steps, ScriptIo& io);

// Plays the intro, then the cycle without end. Returns kExitStatus once a key test finds a
// key; the key stays waiting and nothing written is undone.
int play(const Script& script, ScriptIo& io);

}  // namespace loader
